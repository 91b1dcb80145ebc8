#pragma once
// The bridge's command thread: the page's calls run here, one at a time, in arrival order, each
// to its end before the next, so that the window's thread stays free to paint while one waits.
#include <functional>
#include <memory>
#include <thread>

namespace kv::platform::qt {

class CommandThread {
 public:
  CommandThread();
  ~CommandThread();  // abandons
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // Any thread: queues a job behind the ones already waiting; ignored once stopping.
  void post(std::function<void()> job);
  // Any thread, the command thread included: the job that runs goes on to its end, the waiting
  // ones are dropped and nothing more is taken.
  void request_stop();
  // request_stop(), without waiting for the running job: an idle thread ends here, a busy one is
  // left to finish its job on its own (the program may end first). The job must own, or outlive,
  // everything it touches.
  void abandon();

 private:
  struct Queue;  // shared with the thread, which may outlive this object

  std::shared_ptr<Queue> queue_;
  std::thread thread_;
};

}  // namespace kv::platform::qt
