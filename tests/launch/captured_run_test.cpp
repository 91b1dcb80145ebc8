#include "launch/captured_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace kv {
namespace {

using namespace std::chrono_literals;

platform::ProcessSpec shell(const std::string& script) { return {"/bin/sh", {"-c", script}, std::nullopt, false, 0}; }

TEST(CapturedRun, KeepsBothStreamsAndTheExitCode) {
  HelperRuns helpers;
  auto run = run_captured(shell("echo out; echo err >&2; exit 4"), 60s, helpers);
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_EQ(run->out, "out\n");
  EXPECT_EQ(run->err, "err\n");
  EXPECT_EQ(run->exit_code, 4);
  EXPECT_FALSE(run->timed_out);
}

// Closing the launcher while the loader installer runs must not leave the installer running.
TEST(CapturedRun, AHelperEndsWithTheLauncher) {
  HelperRuns helpers;
  test::TempDir dir;
  const auto started = dir / "started";
  auto running = std::async(std::launch::async, [&] {
    return run_captured(shell("echo $$; : > '" + started.string() + "'; exec sleep 60"), 120s, helpers);
  });
  for (int i = 0; i < 600 && !std::filesystem::exists(started); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(std::filesystem::exists(started));
  EXPECT_TRUE(helpers.end_all(10s));  // the helper itself would have run for a minute
  auto run = running.get();
  ASSERT_TRUE(run.ok()) << run.message();
  EXPECT_FALSE(run->timed_out);
  const int pid = std::stoi(run->out);
  EXPECT_FALSE(platform::process_exists(pid));

  // Nothing starts any more once the launcher is ending.
  auto late = run_captured(shell("exit 0"), 60s, helpers);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.message(), kLauncherEnding);
}

}  // namespace
}  // namespace kv
