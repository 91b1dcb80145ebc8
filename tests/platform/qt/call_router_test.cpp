#include "platform/qt/call_router.hpp"

#include <gtest/gtest.h>

#include "spin_events.hpp"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv::platform::qt {
namespace {

using test::spin_until;

using namespace std::chrono_literals;

// The window as the router's commands see it; each operation notes the thread it ran on.
class FakeWindow : public WindowControl {
 public:
  bool minimize() override { return note("minimize"); }
  std::optional<bool> is_maximized() override {
    note("is_maximized");
    return maximized;
  }
  bool maximize() override {
    maximized = true;
    return note("maximize");
  }
  bool restore() override {
    maximized = false;
    return note("restore");
  }
  bool request_close() override { return note("close"); }

  std::vector<std::string> done;
  std::vector<QThread*> threads;
  bool maximized = false;

 private:
  bool note(const char* what) {
    done.emplace_back(what);
    threads.push_back(QThread::currentThread());
    return true;
  }
};

// One command stuck on the network until the test releases it; owned by the dispatch as well,
// since an abandoned command outlives the router and the test's frame.
struct Held {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released;
  std::atomic<bool> ended = false;
  Held() : released(release.get_future().share()) {}
};

// This test's thread plays the window's thread; its events are handled while `done` is false.
class CallRouterTest : public ::testing::Test {
 protected:
  CallRouterTest() { held_started_ = held_->started.get_future(); }

  // A command thread may outlive its router: the window's thread it hands replies to must stay
  // until every job, each holding a copy of `alive_`, is gone.
  void TearDown() override {
    if (!released_) release_login();
    std::weak_ptr<int> watch = alive_;
    alive_.reset();
    EXPECT_TRUE(spin_until([&] { return watch.expired(); }));
  }

  CallHooks hooks() {
    CallHooks hooks;
    hooks.dispatch = [held = held_, ran = ran_](const std::string& name, const std::string&,
                                               WindowControl& window) -> std::optional<CommandReply> {
      {
        std::lock_guard lock(ran->mutex);
        ran->names.push_back(name);
      }
      if (name == "auth_login") {
        held->started.set_value();
        held->released.wait();
        held->ended = true;
        return CommandReply::value("\"signed in\"");
      }
      if (name == "win_minimize") return window.minimize() ? CommandReply::null() : CommandReply::reject("no");
      if (name == "win_close") return window.request_close() ? CommandReply::null() : CommandReply::reject("no");
      if (name == "broken") throw std::runtime_error("the disk is gone");
      if (name == "app_version") return CommandReply::text("1.4.45");
      return std::nullopt;
    };
    hooks.at_once = [](const std::string& name) { return name.rfind("win_", 0) == 0; };
    hooks.allow_close = [this] {
      ++close_asked_;
      return close_allowed_;
    };
    return hooks;
  }

  // Calls `name` and collects its reply in `replies_` once it comes.
  void call(CallRouter& router, const std::string& name) {
    router.call(name, "{}", [this, name, alive = alive_](const CommandReply& reply) {
      replies_.push_back(name + (reply.ok ? " -> " : " !! ") + reply.json);
      reply_threads_.push_back(QThread::currentThread());
    });
  }

  void start_held_login(CallRouter& router) {
    call(router, "auth_login");
    ASSERT_EQ(held_started_.wait_for(10s), std::future_status::ready);
  }

  void release_login() {
    released_ = true;
    held_->release.set_value();
  }


  std::vector<std::string> ran() {
    std::lock_guard lock(ran_->mutex);
    return ran_->names;
  }

  int argc_ = 1;
  char name_[8] = "kv-test";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  WindowThread window_thread_;
  FakeWindow window_;
  std::shared_ptr<Held> held_ = std::make_shared<Held>();
  std::future<void> held_started_;
  bool released_ = false;
  struct Ran {
    std::mutex mutex;
    std::vector<std::string> names;
  };
  std::shared_ptr<Ran> ran_ = std::make_shared<Ran>();
  std::vector<std::string> replies_;
  std::vector<QThread*> reply_threads_;
  int close_asked_ = 0;
  bool close_allowed_ = true;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

TEST_F(CallRouterTest, WindowCommandsActAtOnceWhileAnotherCommandWaits) {
  CallRouter router(hooks(), window_thread_, window_);
  start_held_login(router);
  call(router, "app_version");  // waits its turn behind the login
  call(router, "win_minimize");
  EXPECT_EQ(window_.done, std::vector<std::string>{"minimize"});
  EXPECT_EQ(window_.threads, std::vector<QThread*>{QThread::currentThread()});
  EXPECT_EQ(replies_, std::vector<std::string>{"win_minimize -> null"});

  release_login();
  ASSERT_TRUE(spin_until([&] { return replies_.size() == 3; }));
  EXPECT_EQ(replies_, (std::vector<std::string>{"win_minimize -> null", "auth_login -> \"signed in\"",
                                                "app_version -> \"1.4.45\""}));
  for (QThread* thread : reply_threads_) EXPECT_EQ(thread, QThread::currentThread());
}

TEST_F(CallRouterTest, CommandsAnswerUnknownNamesAndFailuresWithRejections) {
  CallRouter router(hooks(), window_thread_, window_);
  release_login();
  for (const char* name : {"nope", "broken", "win_unknown"}) call(router, name);
  ASSERT_TRUE(spin_until([&] { return replies_.size() == 3; }));
  EXPECT_EQ(replies_, (std::vector<std::string>{"win_unknown !! \"Command win_unknown not found\"",
                                                "nope !! \"Command nope not found\"",
                                                "broken !! \"the disk is gone\""}));
}

// The close-time steps run at once; a refusal (a game running) leaves every command to run.
TEST_F(CallRouterTest, ARefusedCloseIsDecidedAtOnceAndStopsNothing) {
  close_allowed_ = false;
  CallRouter router(hooks(), window_thread_, window_);
  start_held_login(router);
  call(router, "app_version");
  EXPECT_FALSE(router.close_requested());
  EXPECT_EQ(close_asked_, 1);

  release_login();
  ASSERT_TRUE(spin_until([&] { return replies_.size() == 2; }));
  EXPECT_EQ(replies_.back(), "app_version -> \"1.4.45\"");
}

TEST_F(CallRouterTest, AnAllowedCloseIsDecidedAtOnceAndNoCommandStartsAfterIt) {
  CallRouter router(hooks(), window_thread_, window_);
  start_held_login(router);
  call(router, "app_version");  // waiting when the close comes
  EXPECT_TRUE(router.close_requested());
  EXPECT_EQ(close_asked_, 1);
  call(router, "app_version");  // made after it

  release_login();
  ASSERT_TRUE(spin_until([&] { return replies_.size() == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(replies_, std::vector<std::string>{"auth_login -> \"signed in\""});
  EXPECT_EQ(ran(), std::vector<std::string>{"auth_login"});
}

// The page's close button: the window command asks for the close, which is decided right away.
TEST_F(CallRouterTest, TheCloseCommandReachesTheWindowWhileAnotherCommandWaits) {
  CallRouter router(hooks(), window_thread_, window_);
  start_held_login(router);
  call(router, "win_close");
  EXPECT_EQ(window_.done, std::vector<std::string>{"close"});
  EXPECT_EQ(replies_, std::vector<std::string>{"win_close -> null"});
}

// The program ends while a command waits on the network: the shut-down does not wait for it, and
// when it ends later its reply reaches nothing.
TEST_F(CallRouterTest, ShuttingDownAbandonsTheRunningCommand) {
  auto router = std::make_unique<CallRouter>(hooks(), window_thread_, window_);
  start_held_login(*router);
  ASSERT_TRUE(router->close_requested());

  auto shut = std::async(std::launch::async, [&] {
    router->shut_down();
    router.reset();
  });
  const bool returned = shut.wait_for(30s) == std::future_status::ready;
  release_login();
  EXPECT_TRUE(returned) << "the shut-down waited for the running command";
  shut.get();
  ASSERT_TRUE(spin_until([&] { return held_->ended.load(); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(replies_.empty());
}

}  // namespace
}  // namespace kv::platform::qt
