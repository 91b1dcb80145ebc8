#include "platform/qt/command_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iterator>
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
  std::promise<void> last;
  {
    CommandThread commands;
    for (int i = 0; i < 20; ++i) {
      commands.post([&, i] {
        if (running.fetch_add(1) != 0) overlapped = true;
        if (i % 5 == 0) std::this_thread::sleep_for(5ms);  // a slow one never lets a later one pass
        {
          std::lock_guard lock(mutex);
          seen.push_back(std::to_string(i));
          threads.insert(std::this_thread::get_id());
        }
        running.fetch_sub(1);
        if (i == 19) last.set_value();
      });
    }
    ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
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
  std::promise<void> stopped;
  CommandThread commands;
  std::promise<void> release;
  auto released = release.get_future().share();
  commands.post([&] {
    released.wait();  // the later jobs are queued by now
    ran.push_back(1);
    commands.request_stop();
    stopped.set_value();
  });
  commands.post([&] { ran.push_back(2); });
  release.set_value();
  ASSERT_EQ(stopped.get_future().wait_for(10s), std::future_status::ready);
  commands.post([&] { ran.push_back(3); });
  commands.join();
  EXPECT_EQ(ran, std::vector<int>{1});
}

TEST(CommandThread, JoinWaitsForTheRunningJobToEnd) {
  std::atomic<bool> finished = false;
  std::promise<void> started;
  CommandThread commands;
  commands.post([&] {
    started.set_value();
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  started.get_future().wait();
  commands.join();
  EXPECT_TRUE(finished);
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
    std::promise<std::size_t> after;
    commands.post(throwers[i]);
    commands.post([&] { after.set_value(i); });
    auto value = after.get_future();
    ASSERT_EQ(value.wait_for(10s), std::future_status::ready) << i;
    EXPECT_EQ(value.get(), i);
  }
}

}  // namespace
}  // namespace kv::platform::qt
