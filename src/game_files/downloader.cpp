#include "game_files/downloader.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "game_files/file_check.hpp"
#include "game_files/http.hpp"
#include "game_files/sha1.hpp"
#include "platform/files.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kAttempts = 3;
// Bodies arrive and go to disk in pieces of this size: a few large reads and writes per file
// rather than one per 16 KiB (libcurl's default); half a MiB per worker for both buffers.
constexpr std::size_t kReceiveBuffer = 256 * 1024;

Error os_error(int code) { return make_error(std::error_code(code, std::generic_category()).message()); }

// The progress unit and total of a batch, fixed over the jobs as given.
struct Totals {
  std::uint64_t total = 0;
  bool in_bytes = false;
};

Totals measure(const std::vector<DownloadJob>& jobs) {
  bool in_bytes = std::any_of(jobs.begin(), jobs.end(), [](const DownloadJob& job) { return job.size.has_value(); });
  if (!in_bytes) return {jobs.size(), false};
  return {total_size(jobs), true};
}

// Jobs for one target path are fetched once: the first of them is kept.
std::vector<DownloadJob> merge_same_targets(std::vector<DownloadJob> jobs) {
  std::set<fs::path> seen;
  std::vector<DownloadJob> kept;
  for (DownloadJob& job : jobs) {
    if (seen.insert(job.path.lexically_normal()).second) kept.push_back(std::move(job));
  }
  return kept;
}

// A check that cannot finish counts as a failed one: the file is fetched.
bool checked_ok(const DownloadJob& job) {
  try {
    return file_ok(job.path, job.sha1, job.size);
  } catch (...) {
    return false;
  }
}

// Biggest files first, so that no thread is left hashing a large file alone at the end.
std::vector<std::size_t> largest_first(const std::vector<DownloadJob>& jobs) {
  std::vector<std::size_t> order(jobs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return jobs[a].size.value_or(0) > jobs[b].size.value_or(0);
  });
  return order;
}

// Drops the jobs whose files are present and correct; the rest keep their order. Every present
// file is read and hashed, so the checks run on `threads` threads (the caller's among them).
std::vector<DownloadJob> missing_only(std::vector<DownloadJob> jobs, std::size_t threads) {
  const std::vector<std::size_t> order = largest_first(jobs);
  std::vector<char> present(jobs.size(), 0);
  std::atomic<std::size_t> next{0};
  auto check = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < order.size();) present[order[i]] = checked_ok(jobs[order[i]]);
  };
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < std::min(threads, jobs.size()); ++i) {
    try {
      helpers.emplace_back(check);
    } catch (const std::system_error&) {
      break;  // fewer threads only make the check slower
    }
  }
  check();
  for (std::thread& helper : helpers) helper.join();

  std::vector<DownloadJob> missing;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!present[i]) missing.push_back(std::move(jobs[i]));
  }
  return missing;
}

// Hashing present files is CPU work from the page cache (or the disk's queue): every core helps,
// whatever number of connections the batch uses.
std::size_t check_threads(std::size_t workers) {
  return std::max<std::size_t>({workers, std::thread::hardware_concurrency(), 1});
}

std::uint64_t average_speed(std::uint64_t done, Clock::duration elapsed) {
  double seconds = std::chrono::duration<double>(elapsed).count();
  if (seconds <= 0) return 0;
  double speed = static_cast<double>(done) / seconds;
  if (!(speed > 0)) return 0;
  if (speed >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(speed);
}

void report(const ProgressFn& progress, const std::string& stage, std::uint64_t done, std::uint64_t total,
            std::uint64_t speed) {
  if (!progress) return;
  try {
    progress(stage, done, total, speed);
  } catch (...) {
    // Progress is a report only; it never stops a download.
  }
}

// The state that the threads of one batch share. download_all outlives them all.
struct Batch {
  const std::vector<DownloadJob>& jobs;
  const DownloadSettings& settings;
  bool in_bytes;

  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> stop{false};

  std::mutex mutex;
  std::condition_variable stop_changed;
  std::condition_variable result_arrived;
  std::deque<Status> results;

  bool stopped() const { return stop.load(); }

  void stop_all() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    stop_changed.notify_all();
  }

  // Waits `period`; false when the batch was stopped meanwhile.
  bool pause(milliseconds period) {
    std::unique_lock lock(mutex);
    return !stop_changed.wait_for(lock, period, [this] { return stop.load(); });
  }

  void post(Status result) {
    {
      std::lock_guard lock(mutex);
      results.push_back(std::move(result));
    }
    result_arrived.notify_one();
  }

  Status receive() {
    std::unique_lock lock(mutex);
    result_arrived.wait(lock, [this] { return !results.empty(); });
    Status result = results.front();
    results.pop_front();
    return result;
  }
};

// The temporary file of one attempt. Removed unless it was moved into place.
class PartFile {
 public:
  // `buffer` (the worker's own) holds what is written until it is full.
  PartFile(fs::path path, std::vector<char>& buffer) : path_(std::move(path)), buffer_(buffer) {}
  ~PartFile() {
    if (file_) std::fclose(file_);
    if (!moved_) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  Status write(std::string_view bytes) {
    KV_TRY(open());
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return os_error(errno);
    return {};
  }

  // Flushes and closes; an empty body still makes an (empty) file. With `to_disk` the content
  // is also on the disk before the file goes into place.
  Status finish(bool to_disk) {
    KV_TRY(open());
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fflush(file) != 0) {
      int code = errno;
      std::fclose(file);
      return os_error(code);
    }
    if (std::fclose(file) != 0) return os_error(errno);
    if (to_disk) return platform::sync_file(path_);
    return {};
  }

  Status move_to(const fs::path& target) {
    KV_TRY(platform::rename_replace(path_, target));
    moved_ = true;
    return {};
  }

 private:
  Status open() {
    if (file_) return {};
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) return os_error(errno);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    return {};
  }

  fs::path path_;
  std::vector<char>& buffer_;
  std::FILE* file_ = nullptr;
  bool moved_ = false;
};

// What a worker keeps from one job to the next: its connection and its write buffer.
struct WorkerTools {
  http::Client client;
  std::vector<char> write_buffer = std::vector<char>(kReceiveBuffer);
};

// One attempt at one job; gives the number of body bytes received.
Result<std::uint64_t> fetch_once(Batch& batch, WorkerTools& tools, const DownloadJob& job) {
  if (job.path.has_parent_path()) KV_TRY(platform::create_folders(job.path.parent_path()));
  // Named with this process's id, so that what a killed launcher leaves is swept at the next start.
  PartFile part(platform::temporary_sibling(job.path), tools.write_buffer);
  Sha1 digest;
  http::RequestOptions options;
  options.connect_timeout = batch.settings.connect_timeout;
  options.idle_timeout = batch.settings.idle_timeout;
  options.floor = batch.settings.floor;
  options.max_body = body_bound(job, batch.settings);
  options.user_agent = http::kLauncherUserAgent;
  options.receive_buffer = kReceiveBuffer;
  options.cancel = &batch.stop;
  options.body_sink = [&](std::string_view chunk) {
    digest.update(chunk);
    return part.write(chunk);
  };

  const std::string shown_url = http::without_user_info(job.url);
  http::Outcome outcome = tools.client.get(job.url, options);
  if (!outcome) {
    const http::RequestError& error = outcome.error();
    if (error.stage != http::FailStage::body) return make_error("HTTP " + shown_url + ": " + error.message);
    if (!http::is_success(error.status)) return make_error("HTTP " + http::status_text(error.status) + " for " + shown_url);
    return make_error(error.message);
  }
  const http::Response& response = outcome.response();
  if (!http::is_success(response.status)) {
    return make_error("HTTP " + http::status_text(response.status) + " for " + shown_url);
  }
  if (job.sha1 && digest.hex_digest() != *job.sha1) return make_error("checksum mismatch: " + shown_url);
  // A file with a digest that a crash leaves emptied fails its check at the next preparation and
  // is fetched again; one without has nothing to tell it by, so it reaches the disk first.
  KV_TRY(part.finish(!job.sha1.has_value()));
  KV_TRY(part.move_to(job.path));
  return response.body_bytes;
}

Result<std::uint64_t> fetch_with_retries(Batch& batch, WorkerTools& tools, const DownloadJob& job) {
  for (int attempt = 1;; ++attempt) {
    Result<std::uint64_t> fetched = fetch_once(batch, tools, job);
    if (fetched || attempt == kAttempts || !batch.pause(batch.settings.retry_pause)) return fetched;
  }
}

Status run_worker(Batch& batch) {
  WorkerTools tools;
  while (!batch.stopped()) {
    std::size_t index = batch.next.fetch_add(1);
    if (index >= batch.jobs.size()) break;
    Result<std::uint64_t> fetched = fetch_with_retries(batch, tools, batch.jobs[index]);
    if (!fetched) return fetched.error();
    batch.done += batch.in_bytes ? *fetched : 1;
  }
  return {};
}

// Every worker posts exactly one result, whatever happens inside it.
void download_worker(Batch& batch) {
  Status result;
  try {
    result = run_worker(batch);
  } catch (const std::exception& e) {
    result = make_error(std::string("download worker failed: ") + e.what());
  } catch (...) {
    result = make_error("download worker failed");
  }
  batch.post(std::move(result));
}

void download_pool(Batch& batch, std::size_t workers) {
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      threads.emplace_back(download_worker, std::ref(batch));
    } catch (const std::system_error& e) {
      batch.post(make_error(std::string("could not start a download worker: ") + e.what()));
    }
  }
  for (std::thread& thread : threads) thread.join();
}

void progress_ticker(Batch& batch, const ProgressFn& progress, const std::string& stage, std::uint64_t total,
                     Clock::time_point started) {
  do {
    std::uint64_t done = batch.done.load();
    report(progress, stage, done, total, average_speed(done, Clock::now() - started));
  } while (batch.pause(batch.settings.tick));
}

// The first error, or success once every worker has reported success.
Status collect(Batch& batch, std::size_t workers) {
  for (std::size_t i = 0; i < workers; ++i) {
    Status result = batch.receive();
    if (!result) return result;
  }
  return {};
}

}  // namespace

std::uint64_t total_size(const std::vector<DownloadJob>& jobs) {
  std::uint64_t total = 0;
  for (const DownloadJob& job : jobs) total += job.size.value_or(0);
  return total;
}

std::uint64_t body_bound(const DownloadJob& job, const DownloadSettings& settings) {
  const std::uint64_t ceiling = settings.largest_unsized;
  if (!job.size) return ceiling;
  const std::uint64_t margin = std::min(settings.size_margin, ceiling);
  if (*job.size > (ceiling - margin) / 2) return ceiling;
  return 2 * *job.size + margin;
}

Status download_all(const ProgressFn& progress, const std::string& stage, std::vector<DownloadJob> jobs,
                    std::size_t workers, const DownloadSettings& settings) {
  workers = std::max<std::size_t>(workers, 1);
  const Totals totals = measure(jobs);
  const std::vector<DownloadJob> pending = missing_only(merge_same_targets(std::move(jobs)), check_threads(workers));
  if (pending.empty()) {
    report(progress, stage, totals.total, totals.total, 0);
    return {};
  }

  Batch batch{pending, settings, totals.in_bytes};
  const Clock::time_point started = Clock::now();
  std::thread ticker;
  std::thread pool;
  try {
    ticker = std::thread(progress_ticker, std::ref(batch), std::cref(progress), std::cref(stage), totals.total, started);
    pool = std::thread(download_pool, std::ref(batch), workers);
  } catch (const std::system_error& e) {
    batch.stop_all();
    if (ticker.joinable()) ticker.join();
    return make_error(std::string("could not start the download threads: ") + e.what());
  }

  Status outcome = collect(batch, workers);
  // Stopping and joining here means no thread of this batch outlives it: a failed batch's
  // workers take no further job and a following batch never overlaps them.
  batch.stop_all();
  pool.join();
  ticker.join();
  if (!outcome) return outcome;
  report(progress, stage, totals.total, totals.total, 0);
  return {};
}

}  // namespace kv
