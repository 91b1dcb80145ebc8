#include "game_files/downloader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <thread>

#include "game_files/file_check.hpp"
#include "game_files/sha1.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/disk_probe.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using test::Reply;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

struct Record {
  std::string stage;
  std::uint64_t done, total, speed;
};

class DownloadAllTest : public ::testing::Test {
 protected:
  // A job for a file served at /f/<name> and saved as <dir>/<name>.
  DownloadJob serve(const std::string& name, const std::string& body, bool with_size = true) {
    server.get("/f/" + name, Reply::text(body));
    return job(name, body, with_size);
  }

  DownloadJob job(const std::string& name, const std::string& body, bool with_size = true) {
    DownloadJob job{server.url("/f/" + name), dir / name, sha1_hex(body), std::nullopt};
    if (with_size) job.size = body.size();
    return job;
  }

  Status run(std::vector<DownloadJob> jobs, std::size_t workers) {
    return download_all(progress(), "Библиотеки", std::move(jobs), workers, settings);
  }

  ProgressFn progress() {
    return [this](const std::string& stage, std::uint64_t done, std::uint64_t total, std::uint64_t speed) {
      std::lock_guard lock(mutex);
      records.push_back({stage, done, total, speed});
    };
  }

  std::vector<Record> recorded() {
    std::lock_guard lock(mutex);
    return records;
  }

  // The temporary files of downloads in the folder.
  std::vector<fs::path> leftovers() {
    std::vector<fs::path> parts;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (platform::temporary_sibling_owner(entry.path().filename().string())) parts.push_back(entry.path());
    }
    return parts;
  }

  HttpServer server;
  test::TempDir dir;
  DownloadSettings settings{.retry_pause = 20ms};
  std::mutex mutex;
  std::vector<Record> records;
};

TEST_F(DownloadAllTest, PresentFilesAreNotFetched) {
  std::vector<DownloadJob> jobs = {serve("a.jar", "aaa"), serve("b.jar", "bbbb")};
  for (const DownloadJob& j : jobs) test::write_text(j.path, j.url.ends_with("a.jar") ? "aaa" : "bbbb");
  ASSERT_TRUE(run(jobs, 6));
  EXPECT_EQ(server.requests().size(), 0u);
  auto seen = recorded();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].stage, "Библиотеки");
  EXPECT_EQ(seen[0].done, 7u);
  EXPECT_EQ(seen[0].total, 7u);
  EXPECT_EQ(seen[0].speed, 0u);
}

TEST_F(DownloadAllTest, PresentFileCheckKeepsTheMissingJobsInOrder) {
  // Many more jobs than threads, present files of every size among them, so the checks overlap.
  std::vector<DownloadJob> jobs;
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "obj" + std::to_string(i);
    const std::string body(200 + (i * 7919) % 50000, static_cast<char>('a' + i % 26));
    jobs.push_back(serve(name, body));
    switch (i % 4) {
      case 0: test::write_text(jobs.back().path, body); break;                    // present: skipped
      case 1: break;                                                             // missing: fetched
      case 2: test::write_text(jobs.back().path, std::string(body.size(), '#')); break;  // right size, wrong hash
      case 3: test::write_text(jobs.back().path, body + "x"); break;             // wrong size
    }
    if (i % 4 != 0) expected.push_back("/f/" + name);
  }
  std::uint64_t all = total_size(jobs);
  ASSERT_TRUE(run(jobs, 1));  // one worker fetches in job order
  std::vector<std::string> fetched;
  for (const test::SeenRequest& request : server.requests()) fetched.push_back(request.path);
  EXPECT_EQ(fetched, expected);
  for (const DownloadJob& j : jobs) EXPECT_TRUE(file_ok(j.path, j.sha1, j.size)) << j.path;
  auto seen = recorded();
  for (const Record& r : seen) EXPECT_EQ(r.total, all);
  EXPECT_EQ(seen.back().done, all);
}

TEST_F(DownloadAllTest, ProgressInBytesCountsOnlyFetchedBodies) {
  std::vector<DownloadJob> jobs;
  std::uint64_t all = 0, fetched = 0;
  for (int i = 0; i < 10; ++i) {
    std::string body(100 + i, static_cast<char>('a' + i));
    jobs.push_back(serve("lib/" + std::to_string(i) + ".jar", body));
    all += body.size();
    if (i < 4) {
      test::write_text(jobs.back().path, body);
    } else {
      fetched += body.size();
    }
  }
  ASSERT_TRUE(run(jobs, 3));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(server.count("/f/lib/" + std::to_string(i) + ".jar"), i < 4 ? 0 : 1);
  for (const DownloadJob& j : jobs) EXPECT_TRUE(file_ok(j.path, j.sha1, j.size)) << j.path;
  auto seen = recorded();
  ASSERT_GE(seen.size(), 2u);
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].total, all);
    EXPECT_LE(seen[i].done, fetched);
  }
  EXPECT_EQ(seen.back().done, all);
  EXPECT_EQ(seen.back().total, all);
  EXPECT_EQ(seen.back().speed, 0u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DownloadAllTest, WithoutSizesProgressCountsFiles) {
  std::vector<DownloadJob> jobs = {serve("x.cfg", "1", false), serve("y.cfg", "22", false), serve("z.cfg", "", false)};
  ASSERT_TRUE(run(jobs, 4));  // more workers than jobs
  EXPECT_EQ(test::read_text(dir / "z.cfg"), "");
  auto seen = recorded();
  for (const Record& r : seen) {
    EXPECT_EQ(r.total, 3u);
    EXPECT_LE(r.done, 3u);
  }
  EXPECT_EQ(seen.back().done, 3u);
}

TEST_F(DownloadAllTest, FailedJobIsTriedThreeTimesAndLeavesTheTargetAlone) {
  DownloadJob missing = job("gone.jar", "x");  // no route: 404
  DownloadJob mismatch = job("bad.jar", "expected");
  server.get("/f/bad.jar", Reply::text("mistaken"));  // of the expected length
  Reply cut_reply = Reply::text(std::string(500, 'c'));
  cut_reply.cut_after = 10;
  server.get("/f/cut.jar", cut_reply);
  DownloadJob cut = job("cut.jar", std::string(500, 'c'));

  struct Case {
    DownloadJob job;
    std::string error;
  };
  const Case cases[] = {
      {missing, "HTTP 404 Not Found for " + missing.url},
      {mismatch, "checksum mismatch: " + mismatch.url},
      {cut, "error reading response body from url (" + cut.url + "): "},
  };
  settings = {};  // the real pause between attempts
  for (const Case& c : cases) {
    test::write_text(c.job.path, "previous");
    Status status = run({c.job}, 1);
    ASSERT_FALSE(status) << c.job.url;
    EXPECT_THAT(status.message(), HasSubstr(c.error));
    EXPECT_EQ(server.count(c.job.url.substr(server.url().size())), 3);
    EXPECT_EQ(test::read_text(c.job.path), "previous");
  }
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DownloadAllTest, SlowSteadyBodyArrivesPastTheIdleLimit) {
  std::string body(40, 's');
  // About 2 s, a piece thirty times more often than the limit: never idle 1.5 s, however busy.
  server.get("/f/runtime.zip", Reply::trickle(body, 40, 50ms));
  settings.idle_timeout = 1500ms;
  ASSERT_TRUE(run({job("runtime.zip", body)}, 1));
  EXPECT_EQ(test::read_text(dir / "runtime.zip"), body);
  EXPECT_EQ(server.count("/f/runtime.zip"), 1);
}

// A declared size is a hint: a republished file that outgrew its stale size still arrives whole.
TEST_F(DownloadAllTest, ABodyLongerThanItsStaleSizeCompletes) {
  settings.size_margin = 4000;
  const std::string grown(5000, 'g');
  DownloadJob stale = serve("grown.jar", grown);
  stale.size = 1000;  // bound: 2 × 1000 + 4000
  Status status = run({stale}, 1);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(test::read_text(stale.path), grown);
}

// A body is bounded by twice its job's size and a margin, by a ceiling when the job has none (the
// ceiling caps declared sizes too), and an error page by its own; what stops never reaches the
// disk. The bytes sent show that reading stopped early.
TEST_F(DownloadAllTest, BodiesLongerThanTheirBoundFailAndLeaveNothing) {
  Reply endless = Reply::text(std::string(1000, 'e'));
  endless.endless = true;
  endless.endless_cap = 64 << 20;  // ends an unbounded read, so that it shows as a whole reply
  server.get("/f/sized.jar", endless);
  server.get("/f/unsized.cfg", endless);
  endless.status = 404;
  server.get("/f/error.jar", endless);
  settings.largest_unsized = 64 << 10;
  settings.size_margin = 4000;

  const auto plain_job = [&](const std::string& name, std::optional<std::uint64_t> size) {
    return DownloadJob{server.url("/f/" + name), dir / name, std::nullopt, size};
  };
  const auto body_error = [&](const std::string& name, const std::string& detail) {
    return "error reading response body from url (" + server.url("/f/" + name) + "): " + detail;
  };
  const std::pair<DownloadJob, std::string> cases[] = {
      {plain_job("sized.jar", 16), body_error("sized.jar", "response body longer than 4032 bytes")},
      {plain_job("unsized.cfg", std::nullopt), body_error("unsized.cfg", "response body longer than 65536 bytes")},
      {plain_job("sized.jar", std::uint64_t{50} << 30), body_error("sized.jar", "response body longer than 65536 bytes")},
      // A large file's error page: bounded as an error page, not by the file's size.
      {plain_job("error.jar", std::uint64_t{1} << 30), "HTTP 404 Not Found for " + server.url("/f/error.jar")},
  };
  for (const auto& [job, error] : cases) {
    const std::size_t sent_before = server.endless_bytes_sent();
    Status status = run({job}, 1);
    ASSERT_FALSE(status) << job.url;
    EXPECT_EQ(status.message(), error);
    EXPECT_FALSE(fs::exists(job.path)) << job.url;
    // Three attempts, each stopped at its bound; at most what the connection buffers besides.
    EXPECT_LT(server.endless_bytes_sent() - sent_before, std::size_t{48} << 20) << job.url;
  }
  EXPECT_TRUE(leftovers().empty());
}

// Twice a declared size plus the margin, never above the ceiling: near half the ceiling the sum
// would pass it, and a size near the largest number would wrap around to a small bound.
TEST(BodyBound, TwiceTheSizeAndTheMarginUpToTheCeiling) {
  constexpr std::uint64_t kCeiling = kLargestUnsizedDownload;
  constexpr std::uint64_t kMargin = kDeclaredSizeMargin;
  constexpr std::uint64_t kLargestDoubled = (kCeiling - kMargin) / 2;  // its bound is the ceiling exactly
  const DownloadSettings standard;
  const DownloadSettings odd{.largest_unsized = 101, .size_margin = 10};
  const DownloadSettings wide_margin{.largest_unsized = 100, .size_margin = 500};
  struct Case {
    const char* name;
    const DownloadSettings& settings;
    std::optional<std::uint64_t> size;
    std::uint64_t bound;
  };
  const Case cases[] = {
      {"no size", standard, std::nullopt, kCeiling},
      {"empty", standard, 0, kMargin},
      {"one byte", standard, 1, 2 + kMargin},
      {"just below the cap", standard, kLargestDoubled - 1, kCeiling - 2},
      {"reaching the cap", standard, kLargestDoubled, kCeiling},
      {"a byte past it", standard, kLargestDoubled + 1, kCeiling},
      {"half the ceiling less the margin", standard, kCeiling / 2 - kMargin, kCeiling - kMargin},
      {"between that and half", standard, kCeiling / 2 - kMargin / 4, kCeiling},
      {"a byte below half", standard, kCeiling / 2 - 1, kCeiling},
      {"half the ceiling", standard, kCeiling / 2, kCeiling},
      {"the ceiling", standard, kCeiling, kCeiling},
      {"wrapping when doubled", standard, (std::uint64_t{1} << 63) + 1, kCeiling},
      {"the largest number", standard, std::numeric_limits<std::uint64_t>::max(), kCeiling},
      {"odd ceiling, last below", odd, 45, 100},
      {"odd ceiling, first above", odd, 46, 101},
      {"margin above the ceiling", wide_margin, 0, 100},
      {"margin above the ceiling, a size", wide_margin, 1, 100},
  };
  for (const Case& c : cases) {
    const DownloadJob job{"http://127.0.0.1/f", "f", std::nullopt, c.size};
    EXPECT_EQ(body_bound(job, c.settings), c.bound) << c.name;
  }
}

// The floor fails a transfer that trickles for ever, which no idle limit catches; the window is
// short here, 30 s in use.
TEST_F(DownloadAllTest, ATrickleBelowTheThroughputFloorFails) {
  Reply trickle = Reply::text(std::string(10, 't'));  // 100 bytes a second
  trickle.endless = true;
  trickle.chunk_delay = 100ms;
  trickle.endless_cap = 200;  // two seconds, so that an unbounded attempt ends
  server.get("/f/runtime.tar.gz", trickle);
  settings.floor = {1000, 300ms};
  const DownloadJob runtime{server.url("/f/runtime.tar.gz"), dir / "runtime.tar.gz", std::nullopt, std::nullopt};

  Status status = run({runtime}, 1);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message(), "error reading response body from url (" + runtime.url +
                                  "): transfer slower than 1000 bytes/s for 300 ms");
  EXPECT_EQ(server.count("/f/runtime.tar.gz"), 3);
  EXPECT_FALSE(fs::exists(runtime.path));
  EXPECT_TRUE(leftovers().empty());
}

// Error texts name the address without its user information.
TEST_F(DownloadAllTest, ErrorTextsLeaveOutThePassword) {
  DownloadJob missing = job("gone.jar", "x");
  DownloadJob mismatch = job("bad.jar", "expected");
  server.get("/f/bad.jar", Reply::text("mistaken"));
  for (DownloadJob* j : {&missing, &mismatch}) j->url.insert(j->url.find("127.0.0.1"), "user:secret@");
  const std::pair<DownloadJob, std::string> cases[] = {
      {missing, "HTTP 404 Not Found for " + server.url("/f/gone.jar")},
      {mismatch, "checksum mismatch: " + server.url("/f/bad.jar")},
  };
  for (const auto& [j, error] : cases) {
    Status status = run({j}, 1);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.message(), error);
  }
}

// A batch always has a worker: zero asks for the fewest there can be, not for none.
TEST_F(DownloadAllTest, ZeroWorkersStillFetchEveryFile) {
  std::vector<DownloadJob> jobs = {serve("a.jar", "aaa"), serve("b.jar", "bbbb"), serve("c.cfg", "c", false)};
  ASSERT_TRUE(run(jobs, 0));
  for (const DownloadJob& j : jobs) EXPECT_TRUE(file_ok(j.path, j.sha1, j.size)) << j.path;
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(DownloadAllTest, RequestsInFlightNeverExceedTheWorkers) {
  std::vector<DownloadJob> jobs;
  for (int i = 0; i < 12; ++i) {
    std::string body = "object " + std::to_string(i);
    server.get("/f/" + std::to_string(i), [body](const httplib::Request&) {
      Reply reply = Reply::text(body);
      reply.delay = 50ms;
      return reply;
    });
    jobs.push_back(job(std::to_string(i), body));
  }
  ASSERT_TRUE(run(jobs, 3));
  EXPECT_LE(server.max_in_flight(), 3);
  EXPECT_EQ(server.requests().size(), 12u);
}

TEST_F(DownloadAllTest, JobsForOneTargetAreFetchedOnce) {
  DownloadJob first = serve("objects/ab/abcd", "same");
  DownloadJob again = first;
  again.path = dir.path() / "objects" / "cd" / ".." / "ab" / "abcd";
  ASSERT_TRUE(run({first, again}, 2));
  EXPECT_EQ(server.count("/f/objects/ab/abcd"), 1);
  EXPECT_EQ(test::read_text(first.path), "same");
  EXPECT_EQ(recorded().back().total, 8u);  // the total still counts both jobs
  EXPECT_EQ(recorded().back().done, 8u);
}

// A launcher killed in the middle of a download leaves its temporary file behind; the name
// carries the process id, so that the next start's sweep knows it for a dead launcher's.
TEST_F(DownloadAllTest, TemporaryFilesCarryTheProcessId) {
  const std::string body(3000, 'j');
  std::vector<fs::path> during;
  Reply reply = Reply::trickle(body, 2, 0ms);
  reply.before_piece = [&](std::size_t offset) {
    if (offset == 0) return;
    // The first piece is on its way into the temporary file.
    for (int i = 0; i < 1000 && during.empty(); ++i) {
      during = leftovers();
      if (during.empty()) std::this_thread::sleep_for(10ms);
    }
  };
  server.get("/f/1.21.1.jar", reply);
  ASSERT_TRUE(run({job("1.21.1.jar", body)}, 1));
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0].parent_path(), dir.path());
  EXPECT_EQ(platform::temporary_sibling_owner(during[0].filename().string()), platform::current_process_id());
  EXPECT_EQ(test::read_text(dir / "1.21.1.jar"), body);
  EXPECT_TRUE(leftovers().empty());
}

// A file without a digest cannot be told from one that a crash emptied: it reaches the disk
// before it goes into place.
TEST_F(DownloadAllTest, FilesWithoutADigestAreOnTheDisk) {
  if (!test::disk_probe_works(dir.path())) GTEST_SKIP() << "this file system cannot tell";
  DownloadJob config = serve("config/kelvaron.toml", std::string(64 * 1024, 'c'));
  config.sha1.reset();
  ASSERT_TRUE(run({config}, 1));
  EXPECT_FALSE(test::waits_for_disk(config.path));
}

TEST_F(DownloadAllTest, FailedBatchStopsItsWorkersBeforeReturning) {
  // One worker fails fast while the other waits on a slow reply; the rest must never start.
  server.get("/f/slow", [](const httplib::Request&) {
    Reply reply = Reply::text("slow");
    reply.delay = 5s;
    return reply;
  });
  std::vector<DownloadJob> jobs = {job("gone", "x"), job("slow", "slow")};
  for (int i = 0; i < 5; ++i) jobs.push_back(serve("later" + std::to_string(i), "later"));
  Status status = run(jobs, 2);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message(), "HTTP 404 Not Found for " + jobs[0].url);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(server.count("/f/later" + std::to_string(i)), 0);
  EXPECT_FALSE(fs::exists(dir / "slow"));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DownloadAllTest, FailureToMoveIntoPlaceIsReported) {
  DownloadJob blocked = serve("blocked", "content");
  fs::create_directories(blocked.path / "inside");  // a non-empty folder where the file belongs
  Status status = run({blocked}, 1);
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.message().empty());
  EXPECT_TRUE(fs::is_directory(blocked.path));
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace kv
