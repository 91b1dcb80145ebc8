#pragma once
// The loader's version document in "versions": made by the official installer on the private
// runtime, else adopted from a differently named folder, else copied from the community CDN.
// The step is done once the version folder carries the completion mark, written after an
// installer that exited with 0 (or a stored CDN copy), and the libraries that only the installer
// makes are still there; until then the installer runs at each launch.
#include <chrono>
#include <filesystem>
#include <string>

#include "common/endpoints.hpp"
#include "common/result.hpp"
#include "launch/launch_job.hpp"

namespace kv {

inline constexpr const char* kStageNeoForge = "NeoForge";
inline constexpr const char* kLoaderMissingText = "NeoForge не создал версию";
// What the installer expects to find in the game folder, written when it is missing.
inline constexpr const char* kLauncherProfilesJson = R"({"profiles":{},"settings":{"version":3}})";

struct LoaderPaths {
  std::filesystem::path version_dir;       // versions/<id>
  std::filesystem::path version_document;  // versions/<id>/<id>.json
  std::filesystem::path profiles;          // launcher_profiles.json
  std::filesystem::path installer;         // neoforge-installer.jar
  std::filesystem::path libraries;         // libraries
};

LoaderPaths loader_paths(const std::filesystem::path& game_dir, const std::string& version_id);

std::string loader_installer_url(const Endpoints& endpoints);

struct LoaderInstallSettings {
  // A hung installer would hold the launch for ever; past this it is stopped.
  std::chrono::milliseconds installer_limit = std::chrono::minutes(10);
};

// True when the loader's folder carries the completion mark, its document reads as a version, and
// every library of the document without a download address is present (see check_local_libraries).
bool loader_complete(const LoaderPaths& paths);

// install_neoforge with its settings given.
Status install_loader(const LaunchJob& job, const LoaderInstallSettings& settings);

}  // namespace kv
