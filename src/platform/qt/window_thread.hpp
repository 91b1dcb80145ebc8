#pragma once
// Work that must run on the window's thread (dialogs, window operations, events, the close-time
// steps) is handed to it from the command thread or a launch worker, and waited for.
#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/services.hpp"

namespace kv::platform::qt {

class WindowThread {
 public:
  // Construct on the window's thread: that thread is the one work is handed to.
  WindowThread();
  ~WindowThread();
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  // Runs `work` on the window's thread and gives back its result (or throws what it threw): at
  // once when called there, otherwise once the window's thread has run it. nullopt when the
  // window's thread takes no more work (after stop()), so no waiter outlives the event loop.
  template <class Work>
  auto run(Work&& work) -> std::optional<std::invoke_result_t<Work&>> {
    std::optional<std::invoke_result_t<Work&>> value;
    if (!run_erased([&] { value.emplace(work()); })) return std::nullopt;
    return value;
  }

  // Window's thread, once its event loop has ended: every waiter wakes with nullopt, and work
  // handed over later is refused. Work already running finishes first (it runs on this thread).
  void stop();

 private:
  bool run_erased(const std::function<void()>& work);
  bool on_window_thread() const;

  QObject receiver_;  // lives on the window's thread; handed work is queued to it
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

// The window a command came from, reached from the command thread: every operation runs on the
// window's thread. After the event loop has ended each one fails as the window says it may.
class WindowOnItsThread : public WindowControl {
 public:
  WindowOnItsThread(WindowThread& thread, WindowControl& window) : thread_(thread), window_(window) {}

  bool minimize() override;
  std::optional<bool> is_maximized() override;
  bool maximize() override;
  bool restore() override;
  bool request_close() override;

 private:
  WindowThread& thread_;
  WindowControl& window_;
};

}  // namespace kv::platform::qt
