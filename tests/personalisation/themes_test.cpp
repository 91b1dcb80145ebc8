/*
 * Tests the theme commands through a TestApp, checking the reply text, the in-memory settings and
 * the store file after each call. theme_set echoes the theme it kept, drops keys it does not know,
 * and changes the selected background only when the theme names one. Refused arguments leave the
 * whole store unchanged. theme_reset clears only the stored theme, and write_theme_reply is
 * checked for its compact key order.
 */
#include "personalisation/themes.hpp"

#include <gtest/gtest.h>

#include "core/store_file.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"
#include "fixture.hpp"

namespace kv {
namespace {

using test::reply_text;
using test::TestApp;

// The twelve colour fields in the order replies write them, so a theme built from them compares
// equal as text with the echo; the J delimiter is needed because accentSoft's closing `0.1)"`
// would end a plain raw string.
const std::string kColours =
    R"("bg":"#0a0c0f","panel":"p","panel2":"p2","line":"l","line2":"l2","line3":"l3","chip":"c",)"
    R"J("chipHover":"ch","accent":"a","accentHover":"ah","accentSoft":"rgba(1, 2, 3, 0.1)","cyan":"cy")J";

// bgId is passed as JSON text, so callers give "null" or an already quoted string.
std::string theme_json(const std::string& bg_id_json) {
  return R"({"name":"Ночь","author":"A","bgId":)" + bg_id_json + "," + kColours + "}";
}

TEST(ThemeCommands, SetStoresTheThemeAndSelectsItsBackground) {
  TestApp t;
  App& app = t.ready();
  const std::string before = app.state().store.copy().settings.backgroundId;
  EXPECT_EQ(reply_text(t.call("theme_get")), "ok null");

  // Without a background the selected one stays; a page's extra key is dropped.
  const std::string with_category = R"({"category":"Неон",)" + theme_json("null").substr(1);
  // substr(1) drops the opening brace so category becomes the first key; the echo equals
  // theme_json("null"), which shows the key was discarded.
  EXPECT_EQ(reply_text(t.call("theme_set", R"({"theme":)" + with_category + "}")), "ok " + theme_json("null"));
  EXPECT_EQ(app.state().store.copy().settings.backgroundId, before);
  EXPECT_EQ(reply_text(t.call("theme_get")), "ok " + theme_json("null"));

  EXPECT_EQ(reply_text(t.call("theme_set", R"({"theme":)" + theme_json(R"("b:city.jpg")") + "}")),
            "ok " + theme_json(R"("b:city.jpg")"));
  // Reading the store file checks what was persisted, not just the in-memory copy.
  const std::string stored = test::read_text(store_path(app));
  EXPECT_EQ(app.state().store.copy().settings.backgroundId, "b:city.jpg");
  // The store file is pretty-printed (": " with a space), unlike the compact replies.
  EXPECT_NE(stored.find(R"("backgroundId": "b:city.jpg")"), std::string::npos);
  EXPECT_EQ(stored.find("category"), std::string::npos);
}

TEST(ThemeCommands, RefusedThemesChangeNothing) {
  TestApp t;
  App& app = t.ready();
  ASSERT_TRUE(t.call("theme_set", R"({"theme":)" + theme_json(R"("b:a.jpg")") + "}")->ok);
  const StoreShape before = app.state().store.copy();
  // Cuts the object just before ,"cyan" and closes it again, giving a theme that lacks only its
  // last field.
  const std::string without_cyan = theme_json("null").substr(0, theme_json("null").find(R"(,"cyan")")) + "}";
  EXPECT_EQ(reply_text(t.call("theme_set", R"({"theme":)" + without_cyan + "}")),
            R"(rejected "invalid args `theme` for command `theme_set`: missing field `cyan`")");
  EXPECT_EQ(reply_text(t.call("theme_set", R"({"theme":null})")),
            R"(rejected "invalid args `theme` for command `theme_set`: invalid type: null, expected struct UserTheme")");
  EXPECT_EQ(reply_text(t.call("theme_set", "{}")),
            R"(rejected "invalid args `theme` for command `theme_set`: command theme_set missing required key theme")");
  // After three refusals the whole StoreShape still equals the copy taken before them.
  EXPECT_EQ(app.state().store.copy(), before);
}

TEST(ThemeCommands, ResetClearsOnlyTheTheme) {
  TestApp t;
  App& app = t.ready();
  EXPECT_EQ(reply_text(t.call("theme_reset")), "ok null");  // nothing stored: still fine
  ASSERT_TRUE(t.call("theme_set", R"({"theme":)" + theme_json(R"("u:x.png")") + "}")->ok);
  EXPECT_EQ(reply_text(t.call("theme_reset")), "ok null");
  EXPECT_EQ(reply_text(t.call("theme_get")), "ok null");
  // The background the theme selected stays selected after the reset.
  EXPECT_EQ(app.state().store.copy().settings.backgroundId, "u:x.png");
  // Reset writes the theme key as an explicit null rather than removing it.
  EXPECT_NE(test::read_text(store_path(app)).find(R"("userTheme": null)"), std::string::npos);
}

TEST(ThemeReply, IsCompactWithThemeFirst) {
  // Positional initialisation: name, author, an empty bgId, then the twelve colours numbered 1 to
  // 12, so the expected text shows where each field lands.
  UserTheme theme{"n", "a", std::nullopt, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  const std::string theme_text =
      R"({"name":"n","author":"a","bgId":null,"bg":"1","panel":"2","panel2":"3","line":"4","line2":"5",)"
      R"("line3":"6","chip":"7","chipHover":"8","accent":"9","accentHover":"10","accentSoft":"11","cyan":"12"})";
  EXPECT_EQ(write_theme_reply({theme, std::nullopt}), R"({"theme":)" + theme_text + R"(,"backgroundId":null})");
  EXPECT_EQ(write_theme_reply({theme, "u:t.png"}), R"({"theme":)" + theme_text + R"(,"backgroundId":"u:t.png"})");
}

}  // namespace
}  // namespace kv
