#pragma once
// The provisioning steps of the launch worker that run before and after version preparation.
#include <filesystem>

#include "common/result.hpp"
#include "launch/launch_job.hpp"

namespace kv {

// <game>/runtime/jre21 with the Java executable inside ("bin/java.exe" on Windows, "bin/java"
// here): the runtime the game and the loader installer run on.
std::filesystem::path runtime_java_path(const std::filesystem::path& game_dir);

// Makes sure the private Java 21 runtime exists; gives its java path.
Result<std::filesystem::path> provision_java(const LaunchJob& job);

// Makes sure the loader is installed whole: its version document in "versions" and its libraries.
Status install_neoforge(const LaunchJob& job);

// Brings the instance's mods and configuration in line with the community modpack.
Status sync_modpack(const LaunchJob& job);

}  // namespace kv
