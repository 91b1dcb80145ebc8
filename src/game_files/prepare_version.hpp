#pragma once
// Makes one Minecraft version ready to start from the game folder: its documents (and its
// parent's), the client, libraries and this system's natives, the asset index and objects, and
// the legacy assets folder.
#include <filesystem>
#include <string>

#include "common/result.hpp"
#include "core/app.hpp"

namespace kv {

// What the game command line needs; every path is built from the arguments alone.
struct PreparedVersion {
  std::filesystem::path game_dir;
  std::string version_id;
  std::filesystem::path client_jar;       // <game>/versions/<id>/<id>.jar
  std::filesystem::path game_assets_dir;  // <game>/assets/virtual/legacy
  std::filesystem::path natives_dir;      // <game>/versions/<id>/natives
  std::filesystem::path libraries_dir;    // <game>/libraries
  std::filesystem::path version_json;     // <game>/versions/<id>/<id>.json

  bool operator==(const PreparedVersion&) const = default;
};

inline constexpr const char* kStageClient = "Клиент";
inline constexpr const char* kStageLibraries = "Библиотеки";
inline constexpr const char* kStageAssets = "Ресурсы";

// The paths of a prepared `version_id` under `game_dir`.
PreparedVersion prepared_paths(const std::filesystem::path& game_dir, const std::string& version_id);

// Fetches what is missing, checks what is present, and reports progress under "Клиент",
// "Библиотеки" and "Ресурсы". Runs on the launch thread; one at a time per game folder.
Result<PreparedVersion> prepare_version(App& app, const std::filesystem::path& game_dir, const std::string& version_id);

}  // namespace kv
