#pragma once
// The bridge's command thread: the page's calls run here, one at a time, in arrival order, each
// to its end before the next, so that the window's thread stays free to paint while one waits.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kv::platform::qt {

class CommandThread {
 public:
  CommandThread();
  ~CommandThread();  // stops and joins
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // Any thread: queues a job behind the ones already waiting; ignored once stopping.
  void post(std::function<void()> job);
  // Any thread, the command thread included: the job that runs goes on to its end, the waiting
  // ones are dropped and nothing more is taken.
  void request_stop();
  // Not on the command thread: request_stop(), then wait for the running job to end.
  void join();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace kv::platform::qt
