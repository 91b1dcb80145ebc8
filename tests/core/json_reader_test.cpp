/*
 * Checks that the JSON reader used for settings reports each error with its kind, the offending
 * value and a line and column, and that valid input still reads. Every case goes through
 * settings_error, so success and failure compare as one string. Further tests cover the nesting
 * limit, errors from an already parsed value, which carry no position, and free-form values that
 * must keep their key order and exact 64-bit integers when dumped again.
 */
#include "common/json_reader.hpp"

#include <gtest/gtest.h>

#include "core/settings.hpp"

namespace kv {
namespace {

// Reads the text as a whole Settings document through read_settings and returns "ok" on success,
// so good and bad inputs share one table.
std::string settings_error(const std::string& text) {
  auto read = json::read_document<Settings>(text, read_settings);
  return read ? "ok" : read.message();
}

// An input with its exact expected message, where "ok" means the read must succeed.
struct ErrorCase {
  const char* input;
  const char* message;
};

TEST(JsonReader, SettingsErrorsNameWhatAndWhere) {
  // Columns are 1-based and mark the last character consumed. In the duplicate case the second
  // key's closing quote is character 26, and empty input reports column 0. A leading byte-order
  // mark is not skipped, so it fails at column 1. Integral floating forms such as 4096.0 and
  // 4096e0 are still refused for a u32 field. Settings can also be given as an array of fields in
  // order.
  const ErrorCase cases[] = {
      {"{}", "missing field `nickname` at line 1 column 2"},
      {R"({"nickname":"a","nickname":"b"})", "duplicate field `nickname` at line 1 column 26"},
      {R"({"nickname":null})", "invalid type: null, expected a string at line 1 column 16"},
      {R"({"nickname":5})", "invalid type: integer `5`, expected a string at line 1 column 13"},
      {R"({"nickname":"a","memoryMb":4096.0})", "invalid type: floating point `4096.0`, expected u32 at line 1 column 33"},
      {R"({"nickname":"a","memoryMb":4096e0})", "invalid type: floating point `4096.0`, expected u32 at line 1 column 33"},
      {R"({"nickname":"a","memoryMb":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 29"},
      {R"({"nickname":"a","memoryMb":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 37"},
      {R"({"nickname":"a","memoryMb":"4096"})", "invalid type: string \"4096\", expected u32 at line 1 column 33"},
      {R"({"nickname":"a","fullscreen":1})", "invalid type: integer `1`, expected a boolean at line 1 column 30"},
      {R"({"nickname":"a","jvmArgs":{}})", "invalid type: map, expected a string at line 1 column 26"},
      {R"("x")", "invalid type: string \"x\", expected struct Settings at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\n  \"nickname\": \"a\",\n}", "trailing comma at line 3 column 1"},
      {R"({"nickname":"a"} x)", "trailing characters at line 1 column 18"},
      {R"({"nickname" "a"})", "expected `:` at line 1 column 13"},
      {R"({"nickname":"a)", "EOF while parsing a string at line 1 column 14"},
      {R"(["a"])", "invalid length 4, expected struct Settings with 14 elements at line 1 column 5"},
      {R"({"nickname":"a","other":[1,{"deep":[true,null]}]})", "ok"},
      {R"({"nickname":"a","other":[1,}]})", "expected value at line 1 column 28"},
      {R"(["a","u","b","s",null,null])", "ok"},
      {R"(["a","u","b","s",null,null,1,"",1,1,false,"x",true,false 5])", "trailing characters at line 1 column 58"},
      {R"(["a","u","b","s",null,null,1,"",1,1,false,"x",true,false,])", "trailing comma at line 1 column 58"},
      {R"({"nickname":"a","memoryMb":0,"resolutionW":4294967295})", "ok"},
      // Floating point shown as serde_json shows it; "-0" counts as floating point.
      {R"({"nickname":"a","memoryMb":1e20})", "invalid type: floating point `1e20`, expected u32 at line 1 column 31"},
      {R"({"nickname":"a","memoryMb":-15e-8})", "invalid type: floating point `-1.5e-7`, expected u32 at line 1 column 33"},
      {R"({"nickname":"a","memoryMb":0.00025})", "invalid type: floating point `0.00025`, expected u32 at line 1 column 34"},
      {R"({"nickname":"a","memoryMb":-0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 29"},
      {R"({"nickname":"a","memoryMb":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 47"},
      {R"({"nickname":"\ud800)", "EOF while parsing a string at line 1 column 19"},
      // A trailing surrogate with nothing before it stands alone.
      {R"({"nickname":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 19"},
      // A skipped value is only checked for its form.
      {R"({"nickname":"a","x":[1e400,-0,"\udc00\ud800x"]})", "ok"},
      {R"({"nickname":"a","x":[1,]})", "expected value at line 1 column 24"},
      {R"({"nickname":"a","x":{"k":1,}})", "key must be a string at line 1 column 28"},
      {R"({"nickname":"a","x":1.})", "invalid number at line 1 column 23"},
      {R"({"nickname":"a","x":"\u12)", "EOF while parsing a string at line 1 column 25"},
  };
  // The input is streamed on failure so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(settings_error(c.input), c.message) << c.input;
}

// Skipped fields are scanned without depth limits, but a value parsed as a tree stops at a fixed
// depth. With 200 opening brackets the error lands on the 128th.
TEST(JsonReader, NestingIsLimited) {
  std::string deep_skipped = R"({"nickname":"a","x":)" + std::string(500, '[') + std::string(500, ']') + "}";
  EXPECT_EQ(settings_error(deep_skipped), "ok");  // skipped values are not read recursively
  std::string deep_value(200, '[');
  auto parsed = json::parse_value(deep_value + std::string(200, ']'));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.message(), "recursion limit exceeded at line 1 column 128");
}

// settings_from_value works on an already parsed tree, so the message ends at the expected type
// with no line and column.
TEST(JsonReader, ParsedValuesGiveErrorsWithoutPosition) {
  auto read = settings_from_value(json::Value::parse(R"({"nickname":"a","memoryMb":6144.5})"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.message(), "invalid type: floating point `6144.5`, expected u32");
}

TEST(JsonReader, FreeFormValuesKeepOrderAndExactIntegers) {
  auto parsed = json::parse_value(R"({"b":18446744073709551615,"a":-9223372036854775808,"c":"Привет\u0021"})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(json::dump_compact(*parsed), R"({"b":18446744073709551615,"a":-9223372036854775808,"c":"Привет!"})");
}

}  // namespace
}  // namespace kv
