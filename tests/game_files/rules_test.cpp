#include "game_files/rules.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.hpp"

namespace kv {
namespace {

bool allows(const char* rules_json) {
  auto rules = rules_from_value(json::Value::parse(rules_json));
  EXPECT_TRUE(rules) << rules_json;
  return rules_allow(rules ? std::optional(*rules) : std::nullopt);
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

TEST(RulesAllow, KeepsExactlyTheWindowsLibrariesOfTheRealDocument) {
  auto version = read_version_json(test::read_text(std::string(KV_REAL_FIXTURES_DIR) + "/1.21.1.json"));
  ASSERT_TRUE(version) << version.message();
  std::set<std::string> kept, left_out;
  int windows_natives = 0;
  for (const LibEntry& entry : version->libraries) {
    const std::string path = *entry.downloads->artifact->path;
    (rules_allow(entry.rules) ? kept : left_out).insert(path);
    if (rules_allow(entry.rules) && path.find("-natives-windows") != std::string::npos) ++windows_natives;
    EXPECT_FALSE(rules_allow(entry.rules) && (path.find("natives-linux") != std::string::npos ||
                                              path.find("natives-macos") != std::string::npos))
        << path;
  }
  EXPECT_EQ(left_out, kLeftOutOn121);
  EXPECT_EQ(kept.size(), 97u - kLeftOutOn121.size());
  EXPECT_EQ(windows_natives, 24);  // natives-windows, -arm64 and -x86 of eight LWJGL modules
  EXPECT_TRUE(kept.count("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar"));
  EXPECT_TRUE(kept.count("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"));
}

}  // namespace
}  // namespace kv
