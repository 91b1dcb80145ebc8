#include "game_files/rules.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.hpp"

namespace kv {
namespace {

using platform::kLinuxFacts;
using platform::kWindowsFacts;

// Rules as a document gives them, read by this build's reader.
std::optional<std::vector<Rule>> rules_of(const char* rules_json) {
  auto rules = rules_from_value(json::Value::parse(rules_json));
  EXPECT_TRUE(rules) << rules_json;
  return rules ? std::optional(*rules) : std::nullopt;
}

bool allows(const char* rules_json, const platform::SystemFacts& system = kWindowsFacts) {
  return rules_allow_on(rules_of(rules_json), system);
}

TEST(RulesAllow, NoListOrAnEmptyListAllows) {
  EXPECT_TRUE(rules_allow(std::nullopt));
  EXPECT_TRUE(rules_allow(std::vector<Rule>{}));
}

TEST(RulesAllow, TheLastApplyingRuleDecidesForWindowsAndNoDemoUser) {
  const std::pair<const char*, bool> cases[] = {
      {R"([{"action":"allow"}])", true},
      {R"([{"action":"disallow"}])", false},
      {R"([{"action":"Allow"}])", false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true},
      {R"([{"action":"allow","os":{"name":"linux"}}])", false},
      {R"([{"action":"allow","os":{"name":"Windows"}}])", false},
      {R"([{"action":"allow","os":{"name":"windows"}}])", true},
      {R"([{"action":"allow","os":{"arch":"x86"}}])", true},
      {R"([{"action":"allow"},{"action":"disallow"}])", false},
      {R"([{"action":"disallow"},{"action":"allow","os":{"name":"windows"}}])", true},
      {R"([{"action":"allow","features":{"is_demo_user":true}}])", false},
      {R"([{"action":"allow","features":{"is_demo_user":false}}])", true},
      {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", true},
      {R"([{"action":"allow","features":{"is_demo_user":"true"}}])", true},
      {R"([{"action":"allow","features":{"is_demo_user":1}}])", true},
      {R"([{"action":"allow","features":[true]}])", true},
      {R"([{"action":"allow"},{"action":"disallow","features":{"is_demo_user":true}}])", true},
      {R"([{"action":"allow","os":{"name":"osx"}},{"action":"allow","os":{"name":"linux"}}])", false},
  };
  for (const auto& [rules, expected] : cases) EXPECT_EQ(allows(rules), expected) << rules;
}

// Here the rules name "linux", and an architecture when they give one as text.
TEST(RulesAllow, OnLinuxTheNameAndTheArchitectureDecide) {
  const std::pair<const char*, bool> cases[] = {
      {R"([{"action":"allow","os":{"name":"linux"}}])", true},
      {R"([{"action":"allow","os":{"name":"windows"}}])", false},
      {R"([{"action":"allow","os":{"name":"Linux"}}])", false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", false},
      {R"([{"action":"allow","os":{"arch":"x86"}}])", false},
      {R"([{"action":"allow","os":{"name":"linux","arch":"x86_64"}}])", true},
      {R"([{"action":"allow","os":{"name":"linux","arch":64}}])", true},
      {R"([{"action":"allow","os":{"name":"linux"},"features":{"is_demo_user":true}}])", false},
  };
  for (const auto& [rules, expected] : cases) EXPECT_EQ(allows(rules, kLinuxFacts), expected) << rules;
}

TEST(RulesAllow, TheBuildsOwnSystemDecidesRulesAllow) {
  const auto rules = rules_of(R"([{"action":"allow","os":{"name":"windows"}},{"action":"allow","os":{"name":"linux"}}])");
  const auto only_windows = rules_of(R"([{"action":"allow","os":{"name":"windows"}}])");
  EXPECT_TRUE(rules_allow(rules));
  EXPECT_EQ(rules_allow(only_windows), &platform::kThisSystem == &kWindowsFacts);
}

// Read by hand from the 1.21.1 document: every library without rules, plus those whose only rule
// allows "windows". Left out: the macOS bridge, the Linux epoll natives and every natives-linux
// and natives-macos archive.
const std::set<std::string> kLeftOutOn121 = {
    "ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar",
    "io/netty/netty-transport-native-epoll/4.1.97.Final/netty-transport-native-epoll-4.1.97.Final-linux-aarch_64.jar",
    "io/netty/netty-transport-native-epoll/4.1.97.Final/netty-transport-native-epoll-4.1.97.Final-linux-x86_64.jar",
    "org/lwjgl/lwjgl-freetype/3.3.3/lwjgl-freetype-3.3.3-natives-linux.jar",
    "org/lwjgl/lwjgl-freetype/3.3.3/lwjgl-freetype-3.3.3-natives-macos-arm64.jar",
    "org/lwjgl/lwjgl-freetype/3.3.3/lwjgl-freetype-3.3.3-natives-macos-patch.jar",
    "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-linux.jar",
    "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-macos.jar",
    "org/lwjgl/lwjgl-glfw/3.3.3/lwjgl-glfw-3.3.3-natives-macos-arm64.jar",
    "org/lwjgl/lwjgl-jemalloc/3.3.3/lwjgl-jemalloc-3.3.3-natives-linux.jar",
    "org/lwjgl/lwjgl-jemalloc/3.3.3/lwjgl-jemalloc-3.3.3-natives-macos.jar",
    "org/lwjgl/lwjgl-jemalloc/3.3.3/lwjgl-jemalloc-3.3.3-natives-macos-arm64.jar",
    "org/lwjgl/lwjgl-openal/3.3.3/lwjgl-openal-3.3.3-natives-linux.jar",
    "org/lwjgl/lwjgl-openal/3.3.3/lwjgl-openal-3.3.3-natives-macos.jar",
    "org/lwjgl/lwjgl-openal/3.3.3/lwjgl-openal-3.3.3-natives-macos-arm64.jar",
    "org/lwjgl/lwjgl-opengl/3.3.3/lwjgl-opengl-3.3.3-natives-linux.jar",
    "org/lwjgl/lwjgl-opengl/3.3.3/lwjgl-opengl-3.3.3-natives-macos.jar",
    "org/lwjgl/lwjgl-opengl/3.3.3/lwjgl-opengl-3.3.3-natives-macos-arm64.jar",
    "org/lwjgl/lwjgl-stb/3.3.3/lwjgl-stb-3.3.3-natives-linux.jar",
    "org/lwjgl/lwjgl-stb/3.3.3/lwjgl-stb-3.3.3-natives-macos.jar",
    "org/lwjgl/lwjgl-stb/3.3.3/lwjgl-stb-3.3.3-natives-macos-arm64.jar",
    "org/lwjgl/lwjgl-tinyfd/3.3.3/lwjgl-tinyfd-3.3.3-natives-linux.jar",
    "org/lwjgl/lwjgl-tinyfd/3.3.3/lwjgl-tinyfd-3.3.3-natives-macos.jar",
    "org/lwjgl/lwjgl-tinyfd/3.3.3/lwjgl-tinyfd-3.3.3-natives-macos-arm64.jar",
    "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar",
    "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-macos.jar",
    "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-macos-arm64.jar",
};

VersionJson real_121() {
  auto version = read_version_json(test::read_text(std::string(KV_REAL_FIXTURES_DIR) + "/1.21.1.json"));
  EXPECT_TRUE(version) << version.message();
  return version ? *version : VersionJson{};
}

TEST(RulesAllow, KeepsExactlyTheWindowsLibrariesOfTheRealDocument) {
  std::set<std::string> kept, left_out;
  int windows_natives = 0;
  for (const LibEntry& entry : real_121().libraries) {
    const std::string path = *entry.downloads->artifact->path;
    const bool allowed = rules_allow_on(entry.rules, kWindowsFacts);
    (allowed ? kept : left_out).insert(path);
    if (allowed && path.find("-natives-windows") != std::string::npos) ++windows_natives;
    EXPECT_FALSE(allowed && (path.find("natives-linux") != std::string::npos ||
                             path.find("natives-macos") != std::string::npos))
        << path;
  }
  EXPECT_EQ(left_out, kLeftOutOn121);
  EXPECT_EQ(kept.size(), 97u - kLeftOutOn121.size());
  EXPECT_EQ(windows_natives, 24);  // natives-windows, -arm64 and -x86 of eight LWJGL modules
  EXPECT_TRUE(kept.count("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar"));
  EXPECT_TRUE(kept.count("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"));
}

// On Linux: every library without rules and the ten whose only rule allows "linux" (the LWJGL
// natives-linux archives and the epoll transport); no Windows or macOS natives.
TEST(RulesAllow, KeepsExactlyTheLinuxLibrariesOfTheRealDocument) {
  std::set<std::string> kept, linux_only;
  for (const LibEntry& entry : real_121().libraries) {
    const std::string path = *entry.downloads->artifact->path;
    if (rules_allow_on(entry.rules, kLinuxFacts)) kept.insert(path);
    if (entry.rules && entry.rules->size() == 1 && entry.rules->front().os &&
        entry.rules->front().os->name == std::optional<std::string>("linux"))
      linux_only.insert(path);
  }
  EXPECT_EQ(linux_only.size(), 10u);
  EXPECT_EQ(kept.size(), 46u + 10u);
  for (const std::string& path : linux_only) EXPECT_TRUE(kept.count(path)) << path;
  for (const std::string& path : kept) {
    EXPECT_EQ(path.find("natives-windows"), std::string::npos) << path;
    EXPECT_EQ(path.find("natives-macos"), std::string::npos) << path;
  }
  EXPECT_TRUE(kept.count("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar"));
  EXPECT_TRUE(kept.count("io/netty/netty-transport-native-epoll/4.1.97.Final/netty-transport-native-epoll-4.1.97.Final-linux-x86_64.jar"));
  EXPECT_TRUE(kept.count("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"));
  EXPECT_FALSE(kept.count("ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar"));
}

// The 32-bit stack option is guarded by an architecture alone: Windows compares none, Linux x64
// is not "x86".
TEST(RulesAllow, TheRealDocumentsArchitectureRuleCountsOnlyWhereArchitecturesAreCompared) {
  const VersionJson version = real_121();
  ASSERT_TRUE(version.arguments && version.arguments->jvm);
  std::optional<std::vector<Rule>> x86_rules;
  for (const json::Value& argument : *version.arguments->jvm) {
    if (argument.is_object() && argument.find("value") != argument.end() && argument["value"] == "-Xss1M")
      x86_rules = rules_from_value(argument["rules"]).value();
  }
  ASSERT_TRUE(x86_rules);
  EXPECT_TRUE(rules_allow_on(x86_rules, kWindowsFacts));
  EXPECT_FALSE(rules_allow_on(x86_rules, kLinuxFacts));
}

}  // namespace
}  // namespace kv
