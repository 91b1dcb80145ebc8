#include "platform/qt/window_thread.hpp"

#include <QMetaObject>
#include <QThread>

#include <exception>
#include <memory>

namespace kv::platform::qt {
namespace {

// One piece of handed work, as its waiter and the window's thread see it (under the mutex).
struct Handed {
  enum class Stage { waiting, running, done, dropped };
  Stage stage = Stage::waiting;
  std::exception_ptr error;
};

}  // namespace

WindowThread::WindowThread() = default;

WindowThread::~WindowThread() { stop(); }

bool WindowThread::on_window_thread() const { return QThread::currentThread() == receiver_.thread(); }

bool WindowThread::run_erased(const std::function<void()>& work) {
  if (on_window_thread()) {
    work();
    return true;
  }
  auto handed = std::make_shared<Handed>();
  std::unique_lock lock(mutex_);
  if (stopped_) return false;
  // Queued while the lock is held, so nothing reaches the window's thread after stop().
  QMetaObject::invokeMethod(
      &receiver_,
      [this, &work, handed] {
        {
          std::lock_guard guard(mutex_);
          // After stop() the waiter may not have woken yet; its work must not run all the same.
          if (stopped_ || handed->stage != Handed::Stage::waiting) return;
          handed->stage = Handed::Stage::running;
        }
        std::exception_ptr error;
        try {
          work();
        } catch (...) {
          error = std::current_exception();
        }
        {
          std::lock_guard guard(mutex_);
          handed->stage = Handed::Stage::done;
          handed->error = error;
        }
        changed_.notify_all();
      },
      Qt::QueuedConnection);
  changed_.wait(lock, [&] {
    return handed->stage == Handed::Stage::done || (stopped_ && handed->stage == Handed::Stage::waiting);
  });
  if (handed->stage != Handed::Stage::done) {
    handed->stage = Handed::Stage::dropped;
    return false;
  }
  if (handed->error) std::rethrow_exception(handed->error);
  return true;
}

void WindowThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool WindowOnItsThread::minimize() {
  return thread_.run([this] { return window_.minimize(); }).value_or(false);
}

std::optional<bool> WindowOnItsThread::is_maximized() {
  return thread_.run([this] { return window_.is_maximized(); }).value_or(std::nullopt);
}

bool WindowOnItsThread::maximize() {
  return thread_.run([this] { return window_.maximize(); }).value_or(false);
}

bool WindowOnItsThread::restore() {
  return thread_.run([this] { return window_.restore(); }).value_or(false);
}

bool WindowOnItsThread::request_close() {
  return thread_.run([this] { return window_.request_close(); }).value_or(false);
}

}  // namespace kv::platform::qt
