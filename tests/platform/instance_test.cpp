#include "platform/instance.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "support/temp_dir.hpp"

extern char** environ;

namespace kv::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

// Far beyond any wait these tests make on purpose: reached only when something is wrong.
constexpr InstanceWait kPatient{minutes(1), milliseconds(10)};

// Every entry of a folder, to the last change: its kind, size, inode and times.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    entries[entry.path().string()] =
        std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_ino) + " " +
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
        std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
  }
  return entries;
}

std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& [name, _] : snapshot(folder)) found.insert(name);
  return found;
}

// Answers the raise requests on a thread of its own, as the window's thread does.
class Answering {
 public:
  Answering(RaiseRequests& requests, std::function<bool()> raise)
      : thread_([this, &requests, raise = std::move(raise)] {
          while (!stop_) {
            pollfd watched{requests.descriptor(), POLLIN, 0};
            if (::poll(&watched, 1, 20) > 0) requests.answer(raise);
          }
        }) {}
  ~Answering() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The data folder under a path longer than a socket address can hold.
fs::path data_folder(const test::TempDir& dir) {
  return dir.path() / std::string(150, 'd') / "community.kelvaron.launcher";
}

TEST(Instance, ASecondStartOnlyAsksTheFirstToRaiseItsWindowAndWritesNothing) {
  test::TempDir dir;
  const fs::path data = data_folder(dir);
  fs::create_directories(data);
  test::write_text(data / kRaiseSocketName, "");  // left by a launcher that was killed
  test::write_text(data / "launcher.json", "{}");

  InstanceClaim first = claim_data_folder(data, kPatient);
  ASSERT_TRUE(first.first);
  EXPECT_TRUE(first.lock.held());
  ASSERT_NE(first.raise_requests, nullptr);
  std::atomic<int> raised{0};
  Answering window(*first.raise_requests, [&] { return ++raised, true; });

  const auto before = snapshot(dir.path());
  InstanceClaim second = claim_data_folder(data, kPatient);
  EXPECT_FALSE(second.first);
  EXPECT_FALSE(second.lock.held());
  EXPECT_EQ(second.raise_requests, nullptr);
  EXPECT_EQ(raised.load(), 1);
  EXPECT_EQ(snapshot(dir.path()), before);
}

// A file system that keeps no locks, as some network file systems answer.
int refuse_lock(int) { return ENOLCK; }

// Without the lock the socket tells launchers apart: a start where nobody answers on it goes on
// (replacing a socket left by a killed launcher) and says the folder could not be locked; a start
// where a launcher answers, its window up or closing, writes nothing and leaves its socket alone.
TEST(Instance, WhereTheFolderCannotBeLockedALauncherAnsweringOnItsSocketKeepsIt) {
  for (const bool window_up : {true, false}) {
    SCOPED_TRACE(window_up ? "window up" : "window closed");
    test::TempDir dir;
    const fs::path data = data_folder(dir);
    fs::create_directories(data);
    test::write_text(data / kRaiseSocketName, "");  // left by a launcher that was killed

    testing::internal::CaptureStderr();
    InstanceClaim first = claim_data_folder(data, kPatient, refuse_lock);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(data.string() + " could not be locked"), std::string::npos);
    ASSERT_TRUE(first.first);
    ASSERT_NE(first.raise_requests, nullptr);
    std::atomic<int> asked{0};
    Answering window(*first.raise_requests, [&] { return ++asked, window_up; });

    const auto before = snapshot(dir.path());
    const InstanceWait wait = window_up ? kPatient : InstanceWait{milliseconds(200), milliseconds(10)};
    InstanceClaim second = claim_data_folder(data, wait, refuse_lock);
    EXPECT_FALSE(second.first);
    EXPECT_EQ(second.raise_requests, nullptr);
    if (window_up) {
      EXPECT_EQ(asked.load(), 1);
    } else {
      EXPECT_GE(asked.load(), 1);  // again and again while it closes
    }
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// Only this user's programs may ask the launcher to raise its window, whatever the umask it was
// started with.
TEST(Instance, TheSocketIsTheOwnersAloneWhateverTheUmask) {
  for (const mode_t mask : {0000, 0022, 0077}) {
    SCOPED_TRACE(mask);
    test::TempDir dir;
    const fs::path data = data_folder(dir);
    const mode_t previous = ::umask(mask);
    InstanceClaim claim = claim_data_folder(data, kPatient);
    ::umask(previous);
    ASSERT_NE(claim.raise_requests, nullptr);
    struct stat st {};
    ASSERT_EQ(::lstat((data / kRaiseSocketName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

// A launcher whose window has closed still holds its folder while it ends (the close-time swap);
// a start meanwhile waits for it rather than leaving the player with no launcher at all.
TEST(Instance, AStartWaitsForAnEndingLauncherAndTakesTheFolderOnceItIsLetGo) {
  test::TempDir dir;
  const fs::path data = data_folder(dir);
  auto ending = std::make_unique<InstanceClaim>(claim_data_folder(data, kPatient));
  ASSERT_TRUE(ending->first);
  std::promise<void> asked;
  std::atomic<bool> told{false};
  auto window = std::make_unique<Answering>(*ending->raise_requests, [&] {
    if (!told.exchange(true)) asked.set_value();
    return false;  // closed
  });

  auto next = std::async(std::launch::async, [&] { return claim_data_folder(data, kPatient); });
  ASSERT_EQ(asked.get_future().wait_for(minutes(1)), std::future_status::ready);
  window.reset();
  ending.reset();
  InstanceClaim taken = next.get();
  EXPECT_TRUE(taken.first);
  EXPECT_TRUE(taken.lock.held());
  EXPECT_NE(taken.raise_requests, nullptr);
}

TEST(Instance, AHolderThatNeverAnswersIsWaitedForOnlyUpToTheLimit) {
  test::TempDir dir;
  const fs::path data = data_folder(dir);
  InstanceClaim stuck = claim_data_folder(data, kPatient);
  ASSERT_TRUE(stuck.first);
  const InstanceWait brief{milliseconds(200), milliseconds(10)};
  EXPECT_FALSE(claim_data_folder(data, brief).first);
  EXPECT_FALSE(wait_for_data_folder_release(data, brief));
}

TEST(Instance, TheHandOverWaitsUntilTheFolderIsLetGoAndMakesNothing) {
  test::TempDir dir;
  const fs::path data = data_folder(dir);
  EXPECT_TRUE(wait_for_data_folder_release(data, kPatient));
  EXPECT_FALSE(fs::exists(data.parent_path()));

  auto ending = std::make_unique<InstanceClaim>(claim_data_folder(data, kPatient));
  auto before = names(dir.path());
  ASSERT_EQ(before.erase((data / kRaiseSocketName).string()), 1u);
  auto released = std::async(std::launch::async, [&] { return wait_for_data_folder_release(data, kPatient); });
  EXPECT_EQ(released.wait_for(milliseconds(100)), std::future_status::timeout);
  ending.reset();
  EXPECT_TRUE(released.get());
  EXPECT_EQ(names(dir.path()), before);  // the ending one's socket went with it; nothing came
}

// The game and every other program the launcher starts outlive it: none may keep its folder.
TEST(Instance, ProgramsStartedByTheHolderDoNotKeepTheFolder) {
  test::TempDir dir;
  const fs::path data = data_folder(dir);
  auto holder = std::make_unique<InstanceClaim>(claim_data_folder(data, kPatient));
  ASSERT_TRUE(holder->first);
  pid_t child = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "600";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);  // inherits what it may
  holder.reset();
  const bool taken = claim_data_folder(data, {milliseconds(0), milliseconds(1)}).first;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(taken);
}

TEST(Instance, AFolderThatCannotBeLockedDoesNotStopTheStart) {
  test::TempDir dir;
  test::write_text(dir / "file", "");
  InstanceClaim claim = claim_data_folder(dir / "file" / "community.kelvaron.launcher", kPatient);
  EXPECT_TRUE(claim.first);
  EXPECT_FALSE(claim.lock.held());
  EXPECT_EQ(claim.raise_requests, nullptr);
}

}  // namespace
}  // namespace kv::platform
