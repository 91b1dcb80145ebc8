/*
 * Checks the helpers that merge required Chromium switches into the user's flags and related
 * environment variables. A switch is appended unless the user already names it or its opposite,
 * with or without a value. Renderer strings are sorted into software GL or GPU drivers. Repeated
 * calls must leave the flags variable unchanged, and the quick-shader-compile variable is set only
 * when the user left it unset. Tests that touch the process environment save the variable first
 * and restore or unset it at the end, so later tests see what the run started with.
 */
#include "platform/linux/web_engine_flags.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv::platform {
namespace {

// Blank user text is kept as it stands and the switch follows it with no added separator; a name
// that merely starts with the switch, such as one ending in "-for-tests", does not count as the
// switch.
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
    // The user string is printed in quotes so that a failing empty or all-blank case can be told
    // apart in the output.
    EXPECT_EQ(with_chromium_flag(c.user, "--ignore-gpu-blocklist"), c.expected) << '"' << c.user << '"';
  }
}

// A user's "--enable-X", with or without "=value", keeps "--disable-X" out, and the reverse; a
// different switch or a longer name is still added.
TEST(WebEngineFlags, LeavesASwitchTheUserTurnedTheOtherWay) {
  const struct {
    const char* user;
    const char* flag;
    const char* expected;
  } cases[] = {
      {"--enable-gpu-rasterization", "--disable-gpu-rasterization", "--enable-gpu-rasterization"},
      {"--enable-gpu-rasterization=1", "--disable-gpu-rasterization", "--enable-gpu-rasterization=1"},
      {"--disable-gpu-compositing", "--enable-gpu-compositing", "--disable-gpu-compositing"},
      {"--enable-gpu-rasterization", "--disable-gpu-compositing",
       "--enable-gpu-rasterization --disable-gpu-compositing"},
      {"--enable-gpu-rasterization-x", "--disable-gpu-rasterization",
       "--enable-gpu-rasterization-x --disable-gpu-rasterization"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_chromium_flag(c.user, c.flag), c.expected) << '"' << c.user << "\" + " << c.flag;
  }
}

// Matching ignores case and finds a software renderer wrapped inside another name (zink over
// llvmpipe), while "LLVM" in a GPU driver's version text, a virgl name and the empty string do not
// count.
TEST(WebEngineFlags, TellsSoftwareGlRenderersFromGpuDrivers) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"SwiftShader Device (Subzero)", true},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
      {"LLVMPIPE", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (Mesa Intel(R) Xe Graphics)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_software_gl_renderer(c.renderer), c.software) << '"' << c.renderer << '"';
}

TEST(WebEngineFlags, WritesTheVariableOnceEvenWhenCalledAgain) {
  // The value is copied at once because a later setenv may invalidate the pointer getenv returned.
  const char* saved = std::getenv(kChromiumFlagsVariable);
  const std::string restore = saved ? saved : "";
  setenv(kChromiumFlagsVariable, "--disable-logging", 1);
  require_chromium_flags();
  require_chromium_flags();
  EXPECT_STREQ(std::getenv(kChromiumFlagsVariable), "--disable-logging --ignore-gpu-blocklist");
  unsetenv(kChromiumFlagsVariable);
  // After the variable is removed, a call writes the required switch alone, so each call works
  // from the variable's current value.
  require_chromium_flags();
  EXPECT_STREQ(std::getenv(kChromiumFlagsVariable), "--ignore-gpu-blocklist");
  if (saved) setenv(kChromiumFlagsVariable, restore.c_str(), 1); else unsetenv(kChromiumFlagsVariable);
}

// Software GL switches come after the required ones; "--disable-gpu-rasterization" is left out
// while the user has "--enable-gpu-rasterization".
TEST(WebEngineFlags, AddsTheSoftwareGlSwitchesToTheRequiredOnesAndTheUsers) {
  const char* saved = std::getenv(kChromiumFlagsVariable);
  const std::string restore = saved ? saved : "";
  setenv(kChromiumFlagsVariable, "--enable-gpu-rasterization --v=1", 1);
  require_chromium_flags();
  require_chromium_flags(kSoftwareGlChromiumFlags);
  EXPECT_STREQ(std::getenv(kChromiumFlagsVariable),
               "--enable-gpu-rasterization --v=1 --ignore-gpu-blocklist --disable-gpu-compositing");
  unsetenv(kChromiumFlagsVariable);
  require_chromium_flags();
  require_chromium_flags(kSoftwareGlChromiumFlags);
  EXPECT_STREQ(std::getenv(kChromiumFlagsVariable),
               "--ignore-gpu-blocklist --disable-gpu-compositing --disable-gpu-rasterization");
  if (saved) setenv(kChromiumFlagsVariable, restore.c_str(), 1); else unsetenv(kChromiumFlagsVariable);
}

TEST(WebEngineFlags, QuickShaderCompilesLastForTheStartAndNeverOverrideTheUser) {
  const char* saved = std::getenv(kShaderCompileVariable);
  const std::string restore = saved ? saved : "";

  unsetenv(kShaderCompileVariable);
  // begin returns true only when the variable was unset and it wrote "nopt" itself; end, given
  // that true, removes the variable again.
  const bool begun = begin_quick_shader_compiles();
  EXPECT_TRUE(begun);
  EXPECT_STREQ(std::getenv(kShaderCompileVariable), "nopt");
  end_quick_shader_compiles(begun);
  EXPECT_EQ(std::getenv(kShaderCompileVariable), nullptr);  // what the launcher starts is unaffected

  // An empty value counts as set by the user, so begin reports false and end leaves the value as
  // found.
  for (const char* user : {"", "brilinear"}) {
    setenv(kShaderCompileVariable, user, 1);
    const bool mine = begin_quick_shader_compiles();
    EXPECT_FALSE(mine) << '"' << user << '"';
    end_quick_shader_compiles(mine);
    EXPECT_STREQ(std::getenv(kShaderCompileVariable), user);
  }
  if (saved) setenv(kShaderCompileVariable, restore.c_str(), 1); else unsetenv(kShaderCompileVariable);
}

}  // namespace
}  // namespace kv::platform
