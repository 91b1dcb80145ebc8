#include "platform/qt/command_thread.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>

namespace kv::platform::qt {

struct CommandThread::Queue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  bool busy = false;  // a job is running

  void loop();
  // Drops the waiting jobs and takes no more; true when a job is still running.
  bool stop();
};

namespace {

// A job answers its own failures; one that escapes must not end the program.
void run_guarded(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "command thread: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "command thread: unknown failure\n");
  }
}

}  // namespace

void CommandThread::Queue::loop() {
  pthread_setname_np(pthread_self(), "commands");
  std::unique_lock lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return stopping || !jobs.empty(); });
    if (stopping) return;
    std::function<void()> job = std::move(jobs.front());
    jobs.pop_front();
    busy = true;
    lock.unlock();
    run_guarded(job);
    job = nullptr;  // what it holds goes before the thread looks for the next one
    lock.lock();
    busy = false;
  }
}

bool CommandThread::Queue::stop() {
  bool running = false;
  {
    std::lock_guard lock(mutex);
    stopping = true;
    jobs.clear();
    running = busy;
  }
  changed.notify_one();
  return running;
}

CommandThread::CommandThread()
    : queue_(std::make_shared<Queue>()), thread_([queue = queue_] { queue->loop(); }) {}

CommandThread::~CommandThread() { abandon(); }

void CommandThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->stopping) return;
    queue_->jobs.push_back(std::move(job));
  }
  queue_->changed.notify_one();
}

void CommandThread::request_stop() { (void)queue_->stop(); }

void CommandThread::abandon() {
  const bool busy = queue_->stop();
  if (!thread_.joinable()) return;
  // A job may stop its own thread; only a thread that is between jobs is waited for.
  if (busy || thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

}  // namespace kv::platform::qt
