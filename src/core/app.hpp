#pragma once
// The application handle: the shared state, the platform services and the endpoints that
// every command and worker reaches.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/endpoints.hpp"
#include "core/app_state.hpp"
#include "platform/services.hpp"

namespace kv {

namespace fs = std::filesystem;

struct Services {
  platform::Folders* folders = nullptr;
  platform::Clock* clock = nullptr;
  platform::Environment* environment = nullptr;
  platform::DataProtection* protection = nullptr;
  // Given by the shell when it starts.
  platform::FileDialogs* dialogs = nullptr;
  platform::Opener* opener = nullptr;
  platform::EventSink* events = nullptr;
  // Ends the process at once with the given code.
  std::function<void(int)> exit_process;
};

// Whether a launch is under way, from an accepted Play request until its game has ended or the
// launch failed. `running` is set only just before Java starts, so on its own it would let a
// second Play in while the first launch is still preparing the same game folder.
// Also counts the launch's threads, so that their end can be awaited.
class LaunchSlot {
 public:
  // Claims the slot for a new launch; false while one is under way.
  bool try_claim() {
    bool expected = false;
    return claimed_.compare_exchange_strong(expected, true);
  }
  void release() { claimed_ = false; }
  bool claimed() const { return claimed_; }

  void thread_started() {
    std::lock_guard lock(mutex_);
    ++threads_;
  }
  void thread_ended() {
    std::lock_guard lock(mutex_);
    if (--threads_ == 0) all_ended_.notify_all();
  }
  // True once no launch thread runs; false when `limit` passed first.
  bool wait_threads_ended(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return all_ended_.wait_for(lock, limit, [this] { return threads_ == 0; });
  }

 private:
  std::atomic<bool> claimed_{false};
  std::mutex mutex_;
  std::condition_variable all_ended_;
  int threads_ = 0;
};

inline constexpr const char* kLauncherEnding = "the launcher is closing";

// The launcher's end as a launch sees it. The helper programs that a launch's preparation runs
// (the loader installer), and the try of a downloaded launcher, end with the launcher instead of
// running on alone; a game never starts
// once the end is decided, and while a game runs the close is refused, so none is left behind.
class HelperRuns {
 public:
  // Decides the launcher's end when `allowed`, asked under the lock, says so; from then on nothing
  // starts. True when the launcher ends.
  bool end_if(const std::function<bool()>& allowed) {
    std::lock_guard lock(mutex_);
    if (!allowed()) return false;
    ending_ = true;
    return true;
  }
  // Runs `step` under the same lock unless the launcher is ending; false (and `step` not run)
  // when it is. A game's start marks itself here, so that the end and the start never cross.
  bool unless_ending(const std::function<void()>& step) {
    std::lock_guard lock(mutex_);
    if (ending_) return false;
    step();
    return true;
  }
  // Counts a helper run in; false when the launcher is ending already (nothing may start then).
  bool begin() {
    std::lock_guard lock(mutex_);
    if (ending_) return false;
    ++runs_;
    return true;
  }
  void end() {
    std::lock_guard lock(mutex_);
    if (--runs_ == 0) all_ended_.notify_all();
  }
  // Read by each run while it waits for its program, which it stops once this is true.
  bool ending() const { return ending_; }
  // Tells every run to stop its program; true once all have ended, false when `limit` passed.
  bool end_all(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    ending_ = true;
    return all_ended_.wait_for(lock, limit, [this] { return runs_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_ended_;
  std::atomic<bool> ending_{false};
  int runs_ = 0;
};

// Counts one helper run in for as long as it lives (see HelperRuns::begin).
class HelperRun {
 public:
  explicit HelperRun(HelperRuns& helpers) : helpers_(helpers), counted_(helpers.begin()) {}
  ~HelperRun() {
    if (counted_) helpers_.end();
  }
  HelperRun(const HelperRun&) = delete;
  HelperRun& operator=(const HelperRun&) = delete;
  // False when the launcher was ending already: the run must not start.
  bool counted() const { return counted_; }

 private:
  HelperRuns& helpers_;
  bool counted_;
};

class App {
 public:
  App(Services services, Endpoints endpoints);

  Services& services() { return services_; }
  const Endpoints& endpoints() const { return endpoints_; }

  // Registers the shared state; like the shell's registry, the first one stays.
  void manage(std::unique_ptr<AppState> state);
  bool has_state() const { return state_ != nullptr; }
  AppState& state();
  LaunchSlot& launch_slot() { return launch_slot_; }
  HelperRuns& helper_runs() { return helper_runs_; }

 private:
  Services services_;
  Endpoints endpoints_;
  std::unique_ptr<AppState> state_;
  LaunchSlot launch_slot_;
  HelperRuns helper_runs_;
};

// Paths. They only compute; none creates a folder. An unknown folder stops the program.
fs::path app_data_dir(App& app);
fs::path store_path(App& app);
fs::path game_dir(App& app);
// In the game folder: one folder per launched version, the game's own working folder.
inline constexpr const char* kInstancesFolder = "instances";
fs::path resource_dir(App& app);

// The current time: whole seconds as text ("0" before 1970), and milliseconds.
std::string unix_secs(App& app);
std::uint64_t now_ms(App& app);

// Sends an event to the page; false when it could not be delivered.
bool emit_event(App& app, std::string_view name, const std::string& payload_json);

// Stores the record and announces it as "game:progress".
void set_progress(App& app, const std::string& stage, std::uint64_t done, std::uint64_t total, std::uint64_t speed);
bool emit_progress(App& app, const LaunchProgress& progress);

}  // namespace kv
