/*
 * Runs setup_app once on its own thread and lets other threads poll for it or block until it ends.
 * running_ under mutex_ is the only shared flag, and the thread clears it itself after setup, even
 * when setup threw.
 */
#include "core/background_setup.hpp"

#include <cstdio>
#include <exception>

#include "core/store_file.hpp"

namespace kv {

BackgroundSetup::~BackgroundSetup() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundSetup::start(App& app) {
  std::lock_guard lock(mutex_);
  // The joinable test also turns a second start after the first has finished into a no-op.
  if (running_ || thread_.joinable()) return;
  running_ = true;
  thread_ = std::thread([this, &app] {
    try {
      setup_app(app);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: loading launcher.json failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "error: loading launcher.json failed\n");
    }
    std::lock_guard done(mutex_);
    running_ = false;
    finished_.notify_all();
  });
}

bool BackgroundSetup::finished() {
  std::lock_guard lock(mutex_);
  return !running_;
}

void BackgroundSetup::wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return !running_; });
}

}  // namespace kv
