#pragma once
#include <filesystem>
#include <vector>

#include "game_files/downloader.hpp"
#include "game_files/version_json.hpp"

namespace kv {

struct LibraryJobs {
  std::vector<DownloadJob> jobs;     // libraries with their natives in document order, the client last
  std::vector<DownloadJob> natives;  // the natives archives among them, to unpack after the batch
};

// The downloads of a (merged) version: every library that the rules allow, its natives archive for
// this system
// (saved under its own file name in `natives_dir`) and the client. A file whose path from the
// document is not a safe relative path, or that has no path at all, is left out.
LibraryJobs library_jobs(const VersionJson& version, const std::filesystem::path& libraries_dir,
                         const std::filesystem::path& natives_dir, const std::filesystem::path& client_jar);

}  // namespace kv
