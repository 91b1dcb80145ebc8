#pragma once
// Verified parallel downloads with progress: the one way a launch fetches files in bulk.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "game_files/http.hpp"

namespace kv {

// One file to fetch.
struct DownloadJob {
  std::string url;                     // absolute URL fetched with GET
  std::filesystem::path path;          // where the file ends up; parents are created; checked by the caller
  std::optional<std::string> sha1;     // 40 lower-case hex digits; absent: content not checked
  std::optional<std::uint64_t> size;   // skips present files, sizes the progress; a hint for the body's bound
};

// Receives the batch's progress: `done` and `total` in bytes when any job has a size, else in files;
// `speed` is the average of `done` per second since the batch began.
using ProgressFn = std::function<void(const std::string& stage, std::uint64_t done, std::uint64_t total, std::uint64_t speed)>;

// A file of no declared size may be this long: larger than any runtime, library, asset or mod,
// small enough that an endless body stops long before it fills a disk. No declared size lifts it.
inline constexpr std::uint64_t kLargestUnsizedDownload = std::uint64_t{2} << 30;

// A declared size can be stale (a republished mod that grew): a body may reach twice the size
// plus this before it is cut.
inline constexpr std::uint64_t kDeclaredSizeMargin = std::uint64_t{64} << 20;

// Each attempt must bring at least this much per window, or it fails: no limit on the whole
// transfer, so a large runtime on a slow line still completes, but a trickle never holds a launch.
inline constexpr http::ThroughputFloor kDownloadFloor{1024, std::chrono::seconds(30)};

struct DownloadSettings {
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds idle_timeout{30000};  // no data received for this long ends an attempt
  http::ThroughputFloor floor = kDownloadFloor;
  // A job's body is bounded by twice its size plus `size_margin`, a body without a size by
  // `largest_unsized`, and no body ever passes `largest_unsized`.
  std::uint64_t largest_unsized = kLargestUnsizedDownload;
  std::uint64_t size_margin = kDeclaredSizeMargin;
  std::chrono::milliseconds retry_pause{800};
  std::chrono::milliseconds tick{250};            // progress period
};

// Fetches every job whose file is not already present and correct, with `workers` threads
// (at least one), three attempts per job. Present files are checked first, on as many threads as
// the machine has cores (or `workers`, when more). Each file is written to a temporary sibling
// (platform::temporary_sibling) and renamed into place only when complete and verified; a file
// without a digest is on the disk before that. Returns success or the error text of the first
// failed job; by then every thread of the batch has ended.
Status download_all(const ProgressFn& progress, const std::string& stage, std::vector<DownloadJob> jobs,
                    std::size_t workers, const DownloadSettings& settings = {});

// The sum of the known sizes; a job without a size adds nothing.
std::uint64_t total_size(const std::vector<DownloadJob>& jobs);

// The longest body `job` may receive under `settings` (see DownloadSettings).
std::uint64_t body_bound(const DownloadJob& job, const DownloadSettings& settings);

}  // namespace kv
