#pragma once
// What an accepted Play request hands to the launch thread.
#include <filesystem>
#include <functional>
#include <string>

#include "common/result.hpp"
#include "core/app.hpp"
#include "core/auth_state.hpp"
#include "core/settings.hpp"
#include "game_files/prepare_version.hpp"

namespace kv {

inline constexpr const char* kLoaderVersion = "21.1.251";
inline constexpr const char* kLaunchVersionId = "neoforge-21.1.251";

struct LaunchJob;

// The provisioning steps of a launch, in the order the worker runs them. Tests put fakes here.
struct LaunchSteps {
  std::function<Result<std::filesystem::path>(const LaunchJob&)> provision_java;  // gives the java path
  std::function<Status(const LaunchJob&)> install_neoforge;
  std::function<Result<PreparedVersion>(App&, const std::filesystem::path& game_dir, const std::string& version_id)>
      prepare_version;
  std::function<Status(const LaunchJob&)> sync_modpack;
};

// The steps a real launch runs.
LaunchSteps real_launch_steps();

// Holds the App's launch slot for one launch and gives it back when dropped.
class LaunchClaim {
 public:
  LaunchClaim() = default;
  static LaunchClaim adopt(App& app) { return LaunchClaim(&app); }
  LaunchClaim(LaunchClaim&& other) noexcept : app_(std::exchange(other.app_, nullptr)) {}
  LaunchClaim& operator=(LaunchClaim&& other) noexcept {
    if (this != &other) {
      release();
      app_ = std::exchange(other.app_, nullptr);
    }
    return *this;
  }
  ~LaunchClaim() { release(); }
  void release() {
    if (app_) std::exchange(app_, nullptr)->launch_slot().release();
  }

 private:
  explicit LaunchClaim(App* app) : app_(app) {}
  App* app_ = nullptr;
};

struct LaunchJob {
  App* app = nullptr;
  std::filesystem::path log_path;  // "launch.log" in the game folder
  std::filesystem::path game_dir;
  std::string version_id;
  Settings settings;               // as it was when Play was pressed
  AuthState identity;              // the stored token with the nick and uuid of the launch reply
  LaunchSteps steps;
  LaunchClaim claim;               // given back when the launch fails or its game has ended
};

}  // namespace kv
