#include "core/identity.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/hand_over.hpp"
#include "core/new_executable.hpp"
#include "support/temp_dir.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The identity mode is its own argument alone; every other list starts as it did before.
TEST(Identity, OnlyTheArgumentAloneAsksIt) {
  const struct {
    Args args;
    bool identity;
    bool hand_over;
  } cases[] = {
      {{"exe", "--identity"}, true, false},
      {{"exe"}, false, false},
      {{"exe", "--identity", "more"}, false, false},
      {{"exe", "more", "--identity"}, false, false},
      {{"exe", "--IDENTITY"}, false, false},
      {{"exe", "--identity=1"}, false, false},
      {{"exe", "--identity", "--replace", "A", "B"}, false, true},
      {{"exe", "--replace", "A", "--identity"}, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(asks_identity(c.args), c.identity) << testing::PrintToString(c.args);
    EXPECT_EQ(find_hand_over(c.args).has_value(), c.hand_over) << testing::PrintToString(c.args);
  }
}

TEST(Identity, OnlyThisLaunchersAnswerGivesAVersion) {
  EXPECT_EQ(answered_version(identity_answer()), "1.4.45");
  const struct {
    std::string output;
    std::optional<std::string> version;
  } cases[] = {
      {"community.kelvaron.launcher 2.0\n", "2.0"},
      {"community.kelvaron.launcher 2.0", std::nullopt},
      {"community.kelvaron.launcher \n", std::nullopt},
      {"community.kelvaron.launcher 2.0 beta\n", std::nullopt},
      {"community.kelvaron.launcher 2.0\nmore\n", std::nullopt},
      {"other.launcher 2.0\n", std::nullopt},
      {"", std::nullopt},
      {"GNU C Library (Debian GLIBC 2.36-9) stable release version 2.36.\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(answered_version(c.output), c.version) << c.output;
}

// The real builds say who they are, and nothing else of them runs: no store, no log, no
// temporary folder is made (the data, home and temporary folders are fresh and stay empty).
TEST(Identity, TheRealBuildsAnswerAndTouchNothing) {
  test::TempDir home;
  const char* kept[] = {"HOME", "XDG_DATA_HOME", "TMPDIR"};
  std::vector<std::optional<std::string>> previous;
  for (const char* name : kept) {
    const char* value = std::getenv(name);
    previous.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    ::setenv(name, home.path().c_str(), 1);
  }
  // The bound only ends a failing test sooner.
  auto own = tried_version(KV_LAUNCHER_BINARY, std::chrono::seconds(60));
  auto next = tried_version(KV_NEXT_LAUNCHER, std::chrono::seconds(60));
  for (std::size_t i = 0; i < std::size(kept); ++i) {
    if (previous[i]) ::setenv(kept[i], previous[i]->c_str(), 1);
    else ::unsetenv(kept[i]);
  }
  ASSERT_TRUE(own) << own.message();
  EXPECT_EQ(*own, "1.4.45");
  ASSERT_TRUE(next) << next.message();
  EXPECT_EQ(*next, KV_NEXT_LAUNCHER_VERSION);
  EXPECT_TRUE(fs::is_empty(home.path()));
}

}  // namespace
}  // namespace kv
