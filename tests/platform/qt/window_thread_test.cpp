#include "platform/qt/window_thread.hpp"

#include <gtest/gtest.h>

#include "spin_events.hpp"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

namespace kv::platform::qt {
namespace {

using test::spin_until;

using namespace std::chrono_literals;

// This test's thread plays the window's thread; its events are handled while `done` is false.
class WindowThreadTest : public ::testing::Test {
 protected:
  int argc_ = 1;
  char name_[8] = "kv-test";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  WindowThread window_;
};

TEST_F(WindowThreadTest, RunsHandedWorkOnTheWindowsThreadAndGivesBackItsResult) {
  QThread* window_thread = QThread::currentThread();
  auto answer = std::async(std::launch::async, [&] {
    return window_.run([&] { return QThread::currentThread() == window_thread ? 42 : -1; });
  });
  ASSERT_TRUE(spin_until([&] { return answer.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_EQ(answer.get(), std::optional<int>(42));
}

TEST_F(WindowThreadTest, RunsAtOnceWhenAlreadyOnTheWindowsThread) {
  EXPECT_EQ(window_.run([] { return std::string("now"); }), std::optional<std::string>("now"));
}

TEST_F(WindowThreadTest, HandsWhatTheWorkThrewToItsWaiter) {
  auto answer = std::async(std::launch::async, [&] {
    try {
      window_.run([]() -> int { throw std::runtime_error("dialog failed"); });
      return std::string("no error");
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
  });
  ASSERT_TRUE(spin_until([&] { return answer.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_EQ(answer.get(), "dialog failed");
}

// The window's thread ends its event loop while another thread waits for it: the waiter must
// wake with nothing (the work never runs), or joining it would hang the close.
TEST_F(WindowThreadTest, StoppingWakesAWaiterWhoseWorkNeverRan) {
  std::atomic<bool> ran = false;
  std::promise<void> handing;
  auto answer = std::async(std::launch::async, [&] {
    handing.set_value();
    return window_.run([&] {
      ran = true;
      return true;
    });
  });
  handing.get_future().wait();
  std::this_thread::sleep_for(20ms);  // the waiter is waiting (events are not being handled)
  window_.stop();
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get(), std::nullopt);
  QCoreApplication::processEvents();  // the work handed before the stop is dropped, not run
  EXPECT_FALSE(ran);

  auto later = std::async(std::launch::async, [&] { return window_.run([] { return 1; }); });
  ASSERT_EQ(later.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(later.get(), std::nullopt);
}

// The window's thread may handle its events once more after the stop (while the window is torn
// down), before the waiter has even woken: work handed earlier must not run then, as what it
// touches may be going. Each round races the waiter against the window's thread.
TEST_F(WindowThreadTest, WorkHandedBeforeAStopNeverRunsAfterIt) {
  for (int round = 0; round < 20; ++round) {
    WindowThread window;
    std::atomic<bool> ran = false;
    std::promise<void> handing;
    auto answer = std::async(std::launch::async, [&] {
      handing.set_value();
      return window.run([&] {
        ran = true;
        return true;
      });
    });
    handing.get_future().wait();
    std::this_thread::sleep_for(2ms);  // the work is queued by now, as a rule
    window.stop();
    QCoreApplication::processEvents();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answer.get(), std::nullopt);
    EXPECT_FALSE(ran) << "round " << round;
  }
}

}  // namespace
}  // namespace kv::platform::qt
