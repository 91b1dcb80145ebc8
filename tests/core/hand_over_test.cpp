#include "core/hand_over.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "support/temp_dir.hpp"

namespace kv {
namespace {

using Args = std::vector<std::string>;

TEST(HandOver, OnlyTheFirstReplaceWithTwoPathsSelectsIt) {
  struct Case {
    Args args;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {{"exe"}, std::nullopt},
      {{"exe", "--other"}, std::nullopt},
      {{"exe", "--replace"}, std::nullopt},
      {{"exe", "--replace", "A"}, std::nullopt},
      {{"exe", "--replace", "", "B"}, std::nullopt},
      {{"exe", "-x", "y", "--replace", "A", "B"}, std::make_pair("A", "B")},
      {{"exe", "--replace", "", "B", "--replace", "A", "B"}, std::nullopt},
      {{"exe", "--replace", "A", "--replace", "B"}, std::make_pair("A", "--replace")},
      {{"exe", "--REPLACE", "A", "B"}, std::nullopt},
      {{"exe", "--replace=A", "B"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = find_hand_over(c.args);
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(found->target, c.expected->first);
      EXPECT_EQ(found->source, c.expected->second);
    }
  }
}

// A program that records that it ran, by writing a marker next to itself.
std::string recorder_script(const std::filesystem::path& marker) {
  return "#!/bin/sh\necho \"started $#\" > '" + marker.string() + "'\n";
}

void wait_for(const std::filesystem::path& path) {
  for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

TEST(HandOver, MovesTheNewFileOverTheTargetAndStartsIt) {
  test::TempDir dir;
  const auto target = dir / "kelvaron-launcher";
  const auto source = dir / "kelvaron-launcher.new";
  const auto marker = dir / "ran";
  test::write_text(target, "old");
  test::write_text(source, recorder_script(marker));
  EXPECT_EQ(run_hand_over({target, source}, {std::chrono::milliseconds(0), std::chrono::milliseconds(1), 20}), 0);
  wait_for(marker);
  EXPECT_FALSE(std::filesystem::exists(source));
  EXPECT_EQ(test::read_text(marker), "started 0\n");  // no arguments: a normal start
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST(HandOver, AMissingSourceStillStartsTheUnchangedTarget) {
  test::TempDir dir;
  const auto target = dir / "launcher";
  const auto marker = dir / "ran";
  test::write_text(target, recorder_script(marker));
  std::filesystem::permissions(target, std::filesystem::perms::owner_all);
  EXPECT_EQ(run_hand_over({target, dir / "missing"}, {std::chrono::milliseconds(0), std::chrono::milliseconds(1), 3}), 0);
  wait_for(marker);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(HandOver, CopiesAcrossFileSystems) {
  // /dev/shm is a different file system from the usual temporary folder.
  if (!std::filesystem::exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  test::TempDir dir;
  const auto target = dir / "launcher";
  const auto source = std::filesystem::path("/dev/shm") / ("kv-new-" + std::to_string(::getpid()));
  test::write_text(target, "old");
  test::write_text(source, "new");
  ASSERT_TRUE(move_executable(source, target));
  EXPECT_EQ(test::read_text(target), "new");
  EXPECT_FALSE(std::filesystem::exists(source));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST(HandOver, TheRealProgramHandsOverFromItsCommandLine) {
  test::TempDir dir;
  const auto target = dir / "installed";
  const auto source = dir / "downloaded";
  const auto marker = dir / "ran";
  test::write_text(target, "old");
  test::write_text(source, recorder_script(marker));
  const std::string command = std::string(KV_LAUNCHER_BINARY) + " --replace '" + target.string() + "' '" +
                              source.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  wait_for(marker);
  EXPECT_EQ(test::read_text(marker), "started 0\n");
}

}  // namespace
}  // namespace kv
