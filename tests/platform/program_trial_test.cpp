#include "platform/program_trial.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using Ending = TrialRun::Ending;
using std::chrono::milliseconds;

// A bound no shell line below comes near, however busy the machine.
constexpr milliseconds kGenerous{60000};

TrialRun shell(const std::string& script, milliseconds bound = kGenerous) {
  auto run = run_program_trial("/bin/sh", {"-c", script}, bound);
  EXPECT_TRUE(run) << run.message();
  return run ? *run : TrialRun{};
}

// Gone, or ended and waiting only to be reaped.
bool has_ended(int pid) {
  for (int i = 0; i < 3000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t state = line.rfind(')') + 2;
    if (state < line.size() && (line[state] == 'Z' || line[state] == 'X')) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

TEST(ProgramTrial, TellsWhatTheProgramSaidAndHowItEnded) {
  struct Case {
    std::string script;
    Ending ending;
    int code;
    std::string output;
    std::string errors;
  };
  const Case cases[] = {
      {"printf 'who\\n'", Ending::exited, 0, "who\n", ""},
      {"echo reason >&2; exit 3", Ending::exited, 3, "", "reason\n"},
      {"kill -SEGV $$", Ending::signalled, SIGSEGV, "", ""},
      // Blocked in the thread that starts it (below), the signal still ends it.
      {"kill -TERM $$", Ending::signalled, SIGTERM, "", ""},
      // Much more than is kept: read to the end all the same, so the program never blocks on it.
      {"head -c 1000000 /dev/zero; echo done >&2", Ending::exited, 0, std::string(kTrialOutputLimit, '\0'), "done\n"},
  };
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, nullptr), 0);
  for (const auto& c : cases) {
    const TrialRun run = shell(c.script);
    EXPECT_EQ(run.ending, c.ending) << c.script;
    EXPECT_EQ(run.code, c.code) << c.script;
    EXPECT_TRUE(run.output == c.output) << c.script << ": " << run.output.size() << " bytes";
    EXPECT_EQ(run.errors, c.errors) << c.script;
  }
  ::pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
}

// No window can open, every symbol is bound before the program runs, and nothing waits on input;
// the launcher's own environment stays as it is.
TEST(ProgramTrial, RunsWithoutADisplayWithEverySymbolBoundAndNoInput) {
  ::setenv("DISPLAY", ":99", 1);
  ::setenv("WAYLAND_DISPLAY", "wayland-9", 1);
  ::setenv("LD_BIND_NOW", "", 1);
  const TrialRun run = shell("echo \"${LD_BIND_NOW-unset}|${DISPLAY-unset}|${WAYLAND_DISPLAY-unset}|$(cat)\"");
  EXPECT_EQ(run.output, "1|unset|unset|\n");
  EXPECT_STREQ(std::getenv("DISPLAY"), ":99");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("LD_BIND_NOW");
}

TEST(ProgramTrial, AProgramStillRunningAtTheBoundIsEnded) {
  const TrialRun run = shell("echo waiting; exec sleep 1000", milliseconds(200));
  EXPECT_EQ(run.ending, Ending::timed_out);
}

// A program that leaves something running behind it (in its process group) does not leave it
// running after the try.
TEST(ProgramTrial, WhatTheProgramLeftRunningIsEndedWithIt) {
  const TrialRun run = shell("sleep 1000 & echo $!");
  EXPECT_EQ(run.ending, Ending::exited);
  ASSERT_FALSE(run.output.empty());
  EXPECT_TRUE(has_ended(std::stoi(run.output))) << run.output;
}

// A stand-in launcher (a forked copy of this test) tries a program that never ends and is killed
// during the try: the tried program ends with it rather than running on under init.
TEST(ProgramTrial, TheTriedProgramEndsWithTheLauncherHoweverItEnds) {
  test::TempDir dir;
  const fs::path pid_file = dir.path() / "pid";
  const pid_t launcher = ::fork();
  if (launcher == 0) {
    (void)run_program_trial("/bin/sh", {"-c", "echo $$ > '" + pid_file.string() + ".part' && mv '" +
                                               pid_file.string() + ".part' '" + pid_file.string() + "' && exec sleep 1000"},
                            kGenerous);
    ::_exit(0);
  }
  int tried = 0;
  for (int i = 0; i < 6000 && tried == 0; ++i) {
    if (fs::exists(pid_file)) tried = std::stoi(test::read_text(pid_file));
    else std::this_thread::sleep_for(milliseconds(10));
  }
  ::kill(launcher, SIGKILL);
  ::waitpid(launcher, nullptr, 0);
  ASSERT_GT(tried, 0);
  const bool ended = has_ended(tried);
  if (!ended) ::kill(tried, SIGKILL);
  EXPECT_TRUE(ended);
}

// Asked to stop, the try ends its program at once and says so.
TEST(ProgramTrial, AStoppedTryEndsItsProgram) {
  test::TempDir dir;
  const fs::path started = dir.path() / "started";
  const auto run = run_program_trial("/bin/sh", {"-c", "touch '" + started.string() + "'; exec sleep 1000"}, kGenerous,
                                     [&] { return fs::exists(started); });
  ASSERT_TRUE(run) << run.message();
  EXPECT_EQ(run->ending, Ending::stopped);
}

TEST(ProgramTrial, AProgramThatCannotBeStartedGivesTheSystemsText) {
  auto run = run_program_trial("/nonexistent/program", {}, kGenerous);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.message(), "No such file or directory");
}

}  // namespace
}  // namespace kv::platform
