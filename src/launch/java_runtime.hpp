#pragma once
// The private Java 21 runtime in the game folder: fetched once as a ZIP archive, unpacked and
// moved into "runtime/jre21". Never checked or updated again once it is there.
#include <filesystem>
#include <string>

#include "common/endpoints.hpp"
#include "common/result.hpp"

namespace kv {

inline constexpr const char* kStageJava = "Java";
inline constexpr const char* kStageJavaDownload = "java";

struct RuntimePaths {
  std::filesystem::path root;     // runtime/jre21
  std::filesystem::path archive;  // runtime/jre21.zip
  std::filesystem::path unpack;   // runtime/jre21-extract
};

RuntimePaths runtime_paths(const std::filesystem::path& game_dir);

// The latest generally available Java 21 JRE for 64-bit Windows on the runtime host.
std::string runtime_archive_url(const Endpoints& endpoints);

}  // namespace kv
