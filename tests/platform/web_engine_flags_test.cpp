#include "platform/linux/web_engine_flags.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv::platform {
namespace {

TEST(WebEngineFlags, AddsTheSwitchAndKeepsTheUsersOwn) {
  const struct {
    const char* user;
    const char* expected;
  } cases[] = {
      {"", "--ignore-gpu-blocklist"},
      {"   ", "   --ignore-gpu-blocklist"},
      {"--disable-gpu", "--disable-gpu --ignore-gpu-blocklist"},
      {"--enable-logging --v=1", "--enable-logging --v=1 --ignore-gpu-blocklist"},
      // A switch already there, with or without a value, stays the user's.
      {"--ignore-gpu-blocklist", "--ignore-gpu-blocklist"},
      {"--x  --ignore-gpu-blocklist=0", "--x  --ignore-gpu-blocklist=0"},
      // Only whole switch names count.
      {"--ignore-gpu-blocklist-for-tests", "--ignore-gpu-blocklist-for-tests --ignore-gpu-blocklist"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_chromium_flag(c.user, "--ignore-gpu-blocklist"), c.expected) << '"' << c.user << '"';
  }
}

TEST(WebEngineFlags, WritesTheVariableOnceEvenWhenCalledAgain) {
  const char* saved = std::getenv(kChromiumFlagsVariable);
  const std::string restore = saved ? saved : "";
  setenv(kChromiumFlagsVariable, "--disable-logging", 1);
  require_chromium_flags();
  require_chromium_flags();
  EXPECT_STREQ(std::getenv(kChromiumFlagsVariable), "--disable-logging --ignore-gpu-blocklist");
  unsetenv(kChromiumFlagsVariable);
  require_chromium_flags();
  EXPECT_STREQ(std::getenv(kChromiumFlagsVariable), "--ignore-gpu-blocklist");
  if (saved) setenv(kChromiumFlagsVariable, restore.c_str(), 1); else unsetenv(kChromiumFlagsVariable);
}

}  // namespace
}  // namespace kv::platform
