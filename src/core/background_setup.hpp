#pragma once
// The start-up hook run beside the window: loading "launcher.json" opens the account's token,
// which may wait on the keyring (an unlock prompt, a service that does not answer), and the
// window's thread must not wait with it.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/app.hpp"

namespace kv {

class BackgroundSetup {
 public:
  BackgroundSetup() = default;
  ~BackgroundSetup();  // waits for the thread
  BackgroundSetup(const BackgroundSetup&) = delete;
  BackgroundSetup& operator=(const BackgroundSetup&) = delete;

  // Runs setup_app(app) on a thread of its own; once only.
  void start(App& app);
  // Returns once the shared state is registered (at once when nothing was started). Whatever
  // needs the store waits here first.
  void wait();
  // Whether wait() would return at once.
  bool finished();

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace kv
