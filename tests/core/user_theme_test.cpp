/*
 * Checks the two readers of a UserTheme against the same inputs: JSON text through
 * json::read_document with read_user_theme, and a parsed json::Value through user_theme_from_arg.
 * Both accept an object with named members or a 15-element array. Their messages match except that
 * the text reader appends the line and column. They differ only on a duplicate key, which the
 * value reader accepts, and on a 16-element array. The writers must round-trip a theme through
 * either form.
 */
#include "core/user_theme.hpp"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The members are in the compact writer's exact order, since WriterRoundTrips compares its output
// with this text byte for byte.
const std::string kTheme =
    R"({"name":"Ночь","author":"A","bgId":null,"bg":"#0a0c0f","panel":"p","panel2":"p2","line":"l","line2":"l2",)"
    R"J("line3":"l3","chip":"c","chipHover":"ch","accent":"a","accentHover":"ah","accentSoft":"rgba(47, 111, 237, 0.14)","cyan":""})J";

std::string from_text(const std::string& text) {
  auto read = json::read_document<UserTheme>(text, read_user_theme);
  return read ? "ok" : read.message();
}

std::string from_arg(const std::string& text) {
  auto read = user_theme_from_arg(json::Value::parse(text));
  return read ? "ok" : read.message();
}

std::string without(std::string text, const std::string& member) {
  text.erase(text.find(member), member.size());
  return text;
}

TEST(UserTheme, ReadersAcceptAndRefuseAsSpecified) {
  // This is the positional form, with null for bgId in third place.
  const std::string fifteen = R"(["n","a",null,"1","2","3","4","5","6","7","8","9","10","11","12"])";
  struct Case {
    std::string input;
    std::string text_result;
    std::string arg_result;
  };
  // Columns point at the last character read: "{}" fails at column 2, its closing brace. The
  // 14-element case is fifteen with its final six characters (a comma, "12" in quotes and the
  // bracket) cut off and "]" put back. "BG" is not taken for "bg", so keys are case-sensitive,
  // while an unknown "category" is skipped.
  const Case cases[] = {
      {kTheme, "ok", "ok"},
      {without(kTheme, R"("bgId":null,)"), "ok", "ok"},
      {without(without(kTheme, R"("bg":"#0a0c0f",)"), R"(,"cyan":"")"), "missing field `bg` at line 1 column 207",
       "missing field `bg`"},
      {"{}", "missing field `name` at line 1 column 2", "missing field `name`"},
      {R"({"BG":"x",)" + without(kTheme, R"("bg":"#0a0c0f",)").substr(1), "missing field `bg` at line 1 column 226",
       "missing field `bg`"},
      {R"({"category":"dark",)" + kTheme.substr(1), "ok", "ok"},
      {R"({"bgId":null,)" + kTheme.substr(1), "duplicate field `bgId` at line 1 column 50", "ok"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9",
       "invalid type: integer `5`, expected a string"},
      {"null", "invalid type: null, expected struct UserTheme at line 1 column 4",
       "invalid type: null, expected struct UserTheme"},
      {"\"x\"", "invalid type: string \"x\", expected struct UserTheme at line 1 column 3",
       "invalid type: string \"x\", expected struct UserTheme"},
      {fifteen, "ok", "ok"},
      {R"(["n","a"])", "invalid length 3, expected struct UserTheme with 15 elements at line 1 column 9",
       "invalid length 3, expected struct UserTheme with 15 elements"},
      {"[]", "invalid length 0, expected struct UserTheme with 15 elements at line 1 column 2",
       "invalid length 0, expected struct UserTheme with 15 elements"},
      {fifteen.substr(0, fifteen.size() - 6) + "]", "invalid length 14, expected struct UserTheme with 15 elements at line 1 column 60",
       "invalid length 14, expected struct UserTheme with 15 elements"},
      {fifteen.substr(0, fifteen.size() - 1) + ",\"16\"]", "trailing characters at line 1 column 66",
       "invalid length 16, expected fewer elements in array"},
  };
  // Each input goes through both readers, the second after json::Value::parse has turned it into a
  // value.
  for (const auto& c : cases) {
    EXPECT_EQ(from_text(c.input), c.text_result) << c.input;
    EXPECT_EQ(from_arg(c.input), c.arg_result) << c.input;
  }
}

// The compact writer reproduces kTheme exactly, including the raw Cyrillic name and the spaces
// inside accentSoft.
TEST(UserTheme, WriterRoundTrips) {
  auto theme = json::read_document<UserTheme>(kTheme, read_user_theme).value();
  std::string compact;
  write_user_theme_json(compact, theme);
  EXPECT_EQ(compact, kTheme);
  // An empty bgId must stay distinct from the null it replaces, and the quoted, newline-ending
  // name must survive both the text writer and user_theme_to_value.
  theme.bgId = "";
  theme.name = "say \"hi\"\n";
  compact.clear();
  write_user_theme_json(compact, theme);
  EXPECT_EQ(json::read_document<UserTheme>(compact, read_user_theme).value(), theme);
  EXPECT_EQ(user_theme_from_arg(user_theme_to_value(theme)).value(), theme);
}

}  // namespace
}  // namespace kv
