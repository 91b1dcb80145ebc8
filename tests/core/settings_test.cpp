/*
 * Checks the settings defaults, the patch rules and the store_set_settings command. current()
 * gives every case the same baseline. Each patch result is compared with that baseline plus the
 * expected change, so a rejected patch must return the settings exactly as they were. The command
 * test goes through TestApp and checks both the saved file and the reply.
 */
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include "core/core_commands.hpp"
#include "core/store_file.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

Settings current() {
  // A document holding only a nickname, so every other field takes its default.
  Settings s = json::read_document<Settings>(R"({"nickname":"Steve"})", read_settings).value();
  // Fullscreen is forced to false after reading, so every case starts from the same value whatever
  // the default is.
  s.fullscreen = false;
  return s;
}

TEST(Settings, OnlyNicknameGivesTheDefaults) {
  const Settings s = current();
  EXPECT_EQ(s.authUrl, default_auth_url());
  EXPECT_EQ(s.backgroundId, "b:space.png");
  EXPECT_EQ(s.scene, "heli");
  EXPECT_FALSE(s.userTheme);
  EXPECT_FALSE(s.javaPath);
  EXPECT_EQ(s.memoryMb, 4096u);
  EXPECT_EQ(s.jvmArgs, "");
  EXPECT_EQ(s.resolutionW, 1920u);
  EXPECT_EQ(s.resolutionH, 1080u);
  EXPECT_EQ(s.serverAddress, default_server_address());
  EXPECT_TRUE(s.autoJoin);
  EXPECT_FALSE(s.closeOnPlay);
  std::string out;
  write_settings_json(out, s);
  EXPECT_EQ(json::read_document<Settings>(out, read_settings).value(), s);
  // Unset optional fields must be written as null, not left out, in this field order.
  EXPECT_NE(out.find(R"("userTheme":null,"javaPath":null,"memoryMb":4096,)"), std::string::npos);
}

TEST(Settings, APatchTakesEffectWhollyOrNotAtAll) {
  const std::string theme =
      R"({"name":"n","author":"a","bg":"1","panel":"2","panel2":"3","line":"4","line2":"5","line3":"6",)"
      R"("chip":"7","chipHover":"8","accent":"9","accentHover":"10","accentSoft":"11","cyan":"12"})";
  // A null expected_change means the patch must be refused and the baseline returned unchanged.
  struct Case {
    std::string patch;
    std::function<void(Settings&)> expected_change;
  };
  // One bad field refuses the whole patch, even beside a valid memoryMb. The u32 maximum is
  // accepted and one above it is refused. A userTheme needs all its fields, and the omitted third
  // one stays empty. Unknown keys, an empty object and any patch that is not an object all give no
  // change.
  const Case cases[] = {
      {R"({"memoryMb":6144})", [](Settings& s) { s.memoryMb = 6144; }},
      {R"({"memoryMb":"6144"})", nullptr},
      {R"({"memoryMb":6144,"fullscreen":"yes"})", nullptr},
      {R"({"memoryMb":4294967295})", [](Settings& s) { s.memoryMb = 4294967295u; }},
      {R"({"memoryMb":4294967296})", nullptr},
      {R"({"memoryMb":-1})", nullptr},
      {R"({"memoryMb":6144.0})", nullptr},
      {R"({"memoryMb":0})", [](Settings& s) { s.memoryMb = 0; }},
      {R"({"nickname":"Alex"})", [](Settings& s) { s.nickname = "Alex"; }},
      {R"({"nickname":null})", nullptr},
      {R"({"javaPath":"/opt/java"})", [](Settings& s) { s.javaPath = "/opt/java"; }},
      {R"({"userTheme":)" + theme + "}",
       [](Settings& s) { s.userTheme = UserTheme{"n", "a", std::nullopt, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}; }},
      {R"({"userTheme":{"name":"n"}})", nullptr},
      {R"({"unknown":1})", nullptr},
      {"{}", nullptr},
      {"null", nullptr},
      {"[1]", nullptr},
      {"\"memoryMb\"", nullptr},
      {"5", nullptr},
      {"true", nullptr},
  };
  for (const auto& c : cases) {
    // A fresh baseline for each case, so no case depends on an earlier one.
    Settings expected = current();
    if (c.expected_change) c.expected_change(expected);
    EXPECT_EQ(apply_settings_patch(current(), json::Value::parse(c.patch)), expected) << c.patch;
  }
}

TEST(Settings, StoreSetSettingsSavesOnEveryCallAndRepliesTheSettings) {
  test::TestApp t;
  auto first = t.call("store_set_settings", R"({"patch":{"fullscreen":true}})");
  ASSERT_TRUE(first && first->ok);
  auto second = t.call("store_set_settings", R"({"patch":{"autoJoin":false}})");
  const Settings now = t.app().state().store.copy().settings;
  EXPECT_TRUE(now.fullscreen);
  EXPECT_FALSE(now.autoJoin);
  std::string written;
  write_settings_json(written, now);
  EXPECT_EQ(second->json, written);
  // With the store file removed, a patch that is not an object still rewrites the file and replies
  // the unchanged settings. This shows the save happens on every call. Leaving out the patch key
  // fails with a message naming the argument and the command.
  std::filesystem::remove(store_path(t.app()));
  auto unchanged = t.call("store_set_settings", R"({"patch":"nothing"})");
  EXPECT_EQ(unchanged->json, written);
  EXPECT_TRUE(std::filesystem::exists(store_path(t.app())));
  auto missing = t.call("store_set_settings", "{}");
  EXPECT_FALSE(missing->ok);
  EXPECT_EQ(missing->json,
            R"("invalid args `patch` for command `store_set_settings`: command store_set_settings missing required key patch")");
}

}  // namespace
}  // namespace kv
