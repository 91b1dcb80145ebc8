#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "game_files/downloader.hpp"
#include "game_files/version_json.hpp"

namespace kv {

struct LibraryJobs {
  std::vector<DownloadJob> jobs;     // libraries with their natives in document order, the client last
  std::vector<DownloadJob> natives;  // the natives archives among them, to unpack after the batch
};

// The downloads of a (merged) version: every library that the rules allow, its natives archive for
// this system (saved under its own file name in `natives_dir`) and the client. A file whose path
// from the document is not a safe relative path, that has no path at all, or that has no download
// address (see libraries_without_address), is left out.
LibraryJobs library_jobs(const VersionJson& version, const std::filesystem::path& libraries_dir,
                         const std::filesystem::path& natives_dir, const std::filesystem::path& client_jar);

// A library the document names with a path but without a download address (none, or ""): the
// loader's installer makes it in place, and no download can bring it back.
struct LocalLibrary {
  std::filesystem::path path;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
};

// Those libraries of `version` that the rules allow, in document order; unsafe paths left out.
std::vector<LocalLibrary> libraries_without_address(const VersionJson& version,
                                                    const std::filesystem::path& libraries_dir);

inline constexpr const char* kMissingLocalLibrary = "missing library without a download address: ";

// Success when each of `libraries` is present and as its document describes it (file_ok with its
// digest and size); else the error names the first that is not.
Status check_local_libraries(const std::vector<LocalLibrary>& libraries);

}  // namespace kv
