#include "platform/qt/command_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>

namespace kv::platform::qt {

CommandThread::CommandThread() : thread_([this] { loop(); }) {}

CommandThread::~CommandThread() { join(); }

void CommandThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  changed_.notify_one();
}

void CommandThread::request_stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  changed_.notify_one();
}

void CommandThread::join() {
  request_stop();
  if (thread_.joinable()) thread_.join();
}

void CommandThread::loop() {
  pthread_setname_np(pthread_self(), "commands");
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job answers its own failures; one that escapes must not end the program.
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "command thread: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "command thread: unknown failure\n");
    }
  }
}

}  // namespace kv::platform::qt
