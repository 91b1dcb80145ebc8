#include "platform/qt/command_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kv::platform::qt {
namespace {

using namespace std::chrono_literals;

TEST(CommandThread, RunsJobsOneAtATimeInArrivalOrderOffTheCallersThread) {
  std::mutex mutex;
  std::vector<std::string> seen;
  std::set<std::thread::id> threads;
  std::atomic<int> running = 0;
  bool overlapped = false;
  // Owned by the jobs too: the thread may still be inside set_value() when the test goes on.
  auto last = std::make_shared<std::promise<void>>();
  auto all_ran = last->get_future();
  {
    CommandThread commands;
    for (int i = 0; i < 20; ++i) {
      commands.post([&, i, last] {
        if (running.fetch_add(1) != 0) overlapped = true;
        if (i % 5 == 0) std::this_thread::sleep_for(5ms);  // a slow one never lets a later one pass
        {
          std::lock_guard lock(mutex);
          seen.push_back(std::to_string(i));
          threads.insert(std::this_thread::get_id());
        }
        running.fetch_sub(1);
        if (i == 19) last->set_value();
      });
    }
    ASSERT_EQ(all_ran.wait_for(10s), std::future_status::ready);
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(CommandThread, AJobThatStopsItLetsNothingAfterItRun) {
  std::vector<int> ran;
  auto stopped = std::make_shared<std::promise<void>>();
  auto has_stopped = stopped->get_future();
  CommandThread commands;
  std::promise<void> release;
  auto released = release.get_future().share();
  commands.post([&, stopped] {
    released.wait();  // the later jobs are queued by now
    ran.push_back(1);
    commands.request_stop();
    stopped->set_value();
  });
  commands.post([&] { ran.push_back(2); });
  release.set_value();
  ASSERT_EQ(has_stopped.wait_for(10s), std::future_status::ready);
  commands.post([&] { ran.push_back(3); });
  EXPECT_EQ(ran, std::vector<int>{1});
}

// At close the program must not wait for a command stuck on the network: abandoning returns while
// the job still runs, the job later ends on its own, and nothing queued behind it starts.
TEST(CommandThread, AbandoningLeavesTheRunningJobToEndWithoutWaitingForIt) {
  struct Held {
    std::promise<void> started, release, ended;
    std::atomic<bool> later_ran = false;
  };
  auto held = std::make_shared<Held>();
  auto released = held->release.get_future().share();
  auto commands = std::make_unique<CommandThread>();
  commands->post([held, released] {
    held->started.set_value();
    released.wait();
    held->ended.set_value();
  });
  commands->post([held] { held->later_ran = true; });
  held->started.get_future().wait();

  auto abandoned = std::async(std::launch::async, [&] { commands.reset(); });
  const bool returned = abandoned.wait_for(30s) == std::future_status::ready;
  held->release.set_value();
  EXPECT_TRUE(returned) << "abandoning waited for the running job";
  auto ended = held->ended.get_future();
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
  abandoned.get();
  EXPECT_FALSE(held->later_ran);
}

// Whatever a job throws, a standard exception or not, the thread goes on to the next one.
TEST(CommandThread, AJobThatThrowsDoesNotStopTheOnesAfterIt) {
  const std::function<void()> throwers[] = {
      [] { throw std::runtime_error("broken"); },
      [] { throw 7; },
      [] { throw "broken"; },
  };
  CommandThread commands;
  for (std::size_t i = 0; i < std::size(throwers); ++i) {
    // Shared: a job may still be returning when the test goes on.
    auto after = std::make_shared<std::promise<std::size_t>>();
    auto value = after->get_future();
    commands.post(throwers[i]);
    commands.post([after, i] { after->set_value(i); });
    ASSERT_EQ(value.wait_for(10s), std::future_status::ready) << i;
    EXPECT_EQ(value.get(), i);
  }
}

}  // namespace
}  // namespace kv::platform::qt
