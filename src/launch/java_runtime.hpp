#pragma once
// The private Java 21 runtime in the game folder: fetched once as an archive of this system's
// kind (a ZIP on Windows, a tar.gz here), unpacked, put on the disk and moved into
// "runtime/jre21", where a completion mark is written last. Never checked or updated again once
// it carries the mark; a runtime without it is provisioned again.
#include <filesystem>
#include <string>

#include "common/endpoints.hpp"
#include "common/result.hpp"
#include "platform/system_facts.hpp"

namespace kv {

inline constexpr const char* kStageJava = "Java";
inline constexpr const char* kStageJavaDownload = "java";

struct RuntimePaths {
  std::filesystem::path root;     // runtime/jre21
  std::filesystem::path archive;  // runtime/jre21.zip on Windows, runtime/jre21.tar.gz here
  std::filesystem::path unpack;   // runtime/jre21-extract
};

RuntimePaths runtime_paths(const std::filesystem::path& game_dir);

// The latest generally available Java 21 JRE for the given system on the runtime host.
std::string runtime_archive_url(const Endpoints& endpoints, const platform::SystemFacts& system);

// True when the runtime in `game_dir` carries its completion mark and its Java executable.
bool runtime_complete(const std::filesystem::path& game_dir);

// Unpacks the runtime archive by this system's archive kind.
Status extract_runtime_archive(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace kv
