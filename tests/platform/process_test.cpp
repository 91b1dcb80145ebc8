/*
 * Tests start_process and the ChildProcess it returns, reading each process's state from
 * /proc/<pid>/stat rather than from the handle. For the ends_with_launcher cases, a forked copy of
 * the test acts as launcher: it starts a long sleep, reports the sleep's pid through a pipe, and
 * is then killed and reaped. Other cases run a shell line in both start modes and check its
 * output, error text, exit code, working folder and session.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace kv::platform {
namespace {

using namespace std::chrono_literals;

std::string read_all_stdout(ChildProcess& child) {
  std::string out;
  char buffer[256];
  // The loop stops when read_stdout returns 0 at end of stream or a negative value on failure, so
  // an error only ends the text early.
  for (long n; (n = child.read_stdout(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// Gone, or a zombie nobody reaps (a container's first process may not).
bool has_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The command name in parentheses may itself contain spaces or ')', so the last ')' is used;
  // skipping it and the space after it reaches the one-letter state.
  const auto state_at = text.rfind(')') + 2;
  return state_at < text.size() && (text[state_at] == 'Z' || text[state_at] == 'X');
}

bool ends_within(int pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!has_ended(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A stand-in launcher (a forked copy of this test) starts a long `sleep` and is killed; gives the
// sleep's pid once the launcher has been reaped, when its death has been dealt with.
int helper_of_killed_launcher(bool ends_with_launcher) {
  int report[2];
  if (::pipe(report) != 0) return -1;
  const pid_t launcher = ::fork();
  if (launcher == 0) {
    ProcessSpec spec{"/bin/sleep", {"600"}, std::nullopt, false, 0};
    spec.ends_with_launcher = ends_with_launcher;
    auto child = start_process(spec);
    const int pid = child ? (*child)->pid() : -1;
    (void)!::write(report[1], &pid, sizeof pid);
    while (true) ::pause();
  }
  ::close(report[1]);
  int helper = -1;
  // The parent closed its write end above, so a launcher that dies before writing gives end of
  // stream and a short read here, which makes the result -1 rather than a hang.
  if (::read(report[0], &helper, sizeof helper) != static_cast<ssize_t>(sizeof helper)) helper = -1;
  ::close(report[0]);
  ::kill(launcher, SIGKILL);
  ::waitpid(launcher, nullptr, 0);
  return helper;
}

TEST(ChildProcess, AHelperEndsWithItsLauncherAndAnyOtherChildOutlivesIt) {
  for (const bool ends_with_launcher : {true, false}) {
    SCOPED_TRACE(ends_with_launcher ? "helper" : "the game");
    const int helper = helper_of_killed_launcher(ends_with_launcher);
    ASSERT_GT(helper, 0);
    if (ends_with_launcher) {
      EXPECT_TRUE(ends_within(helper, 60s));
    } else {
      // This is checked right after the launcher was reaped, and the test then kills the sleep
      // itself, since nothing else would end it.
      EXPECT_FALSE(has_ended(helper));
      ::kill(helper, SIGKILL);
    }
  }
}

TEST(ChildProcess, BothWaysOfStartingGivePipesWorkingFolderAndTheSystemsError) {
  test::TempDir dir;
  for (const bool ends_with_launcher : {false, true}) {
    SCOPED_TRACE(ends_with_launcher);
    ProcessSpec spec{"/bin/sh", {"-c", "pwd; cat; echo done >&2; exit 3"}, dir.path(), true, 0};
    spec.ends_with_launcher = ends_with_launcher;
    auto child = start_process(spec);
    ASSERT_TRUE(child) << child.message();
    // Standard input is empty: `cat` ends at once.
    EXPECT_EQ(read_all_stdout(**child), dir.path().string() + "\n");
    char buffer[64];
    const long n = (*child)->read_stderr(buffer, sizeof buffer);
    // std::max stops a failed read's negative n from becoming a huge size_t length.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max(n, 0L))), "done\n");
    EXPECT_EQ((*child)->wait().value(), 3);

    // The spec is reused, so only the program differs, and the message must be the system's text
    // for a missing file.
    spec.program = dir.path() / "missing";
    auto missing = start_process(spec);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.message(), "No such file or directory");
  }
}

// The session a process belongs to, from its stat line.
int session_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // After ') ' the fields are state, parent pid, process group and session; session stays 0 if the
  // line cannot be parsed.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string state;
  int parent = 0, group = 0, session = 0;
  fields >> state >> parent >> group >> session;
  return session;
}

TEST(ChildProcess, AChildOfItsOwnSessionIsOutOfTheLaunchersSession) {
  for (const bool own_session : {true, false}) {
    SCOPED_TRACE(own_session);
    ProcessSpec spec{"/bin/sleep", {"600"}, std::nullopt, true, 0};
    spec.own_session = own_session;
    auto child = start_process(spec);
    ASSERT_TRUE(child) << child.message();
    const int pid = (*child)->pid();
    // A child in its own session leads it, so its session id equals its pid; otherwise it shares
    // the test's session.
    EXPECT_EQ(session_of(pid), own_session ? pid : static_cast<int>(::getsid(0)));
    (*child)->kill();
    (void)(*child)->wait();
  }
}

}  // namespace
}  // namespace kv::platform
