#pragma once
// The private Java 21 runtime in the game folder: fetched once as an archive of this system's
// kind (a ZIP on Windows, a tar.gz here), unpacked and moved into "runtime/jre21". Never checked
// or updated again once it is there.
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

// Unpacks the runtime archive by this system's archive kind.
Status extract_runtime_archive(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace kv
