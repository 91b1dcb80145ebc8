/*
 * Tests read_version_json, which turns a version document's text into a VersionJson model, and
 * rules_from_value, which reads a rules list from a JSON value that is already parsed. Two helpers
 * wrap the reader: one reduces a read to "ok" or its exact error message, the other returns the
 * model and records a failure when reading fails. The cases cover real documents, defaults for
 * absent or null keys, repeated and unknown keys, unsigned sizes, refusals with their line and
 * column, and a nesting limit that applies only to values read into the model.
 */
#include "game_files/version_json.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "platform/system_facts.hpp"
#include "support/temp_dir.hpp"

namespace kv {
namespace {

// Fixture documents live in the directory the build passes in KV_REAL_FIXTURES_DIR, joined to the
// name with a slash.
std::string real_document(const std::string& name) { return test::read_text(std::string(KV_REAL_FIXTURES_DIR) + "/" + name); }

// A whole message, position included, is compared as one string, so any change to wording or to
// column counting shows up here.
std::string read_error(const std::string& text) {
  auto read = read_version_json(text);
  return read ? "ok" : read.message();
}

// On failure this records the reader's message as a test failure but still returns a default
// model, so the caller's later checks run instead of crashing.
VersionJson read_ok(const std::string& text) {
  auto read = read_version_json(text);
  EXPECT_TRUE(read) << read.message();
  return read ? *read : VersionJson{};
}

TEST(VersionJson, ReadsTheRealGameDocument) {
  VersionJson v = read_ok(real_document("1.21.1.json"));
  EXPECT_EQ(v.id, "1.21.1");
  EXPECT_EQ(v.type, "release");
  EXPECT_EQ(v.mainClass, "net.minecraft.client.main.Main");
  EXPECT_EQ(v.assets, "17");
  ASSERT_TRUE(v.assetIndex);
  EXPECT_EQ(v.assetIndex->url, "https://piston-meta.mojang.com/v1/packages/c8bcccb103af5eee26af014ba0c83959cc22e8f1/17.json");
  ASSERT_TRUE(v.downloads);
  EXPECT_EQ(v.downloads->client.sha1, "30c73b1c5da787909b2f73340419fdf13b9def88");
  EXPECT_EQ(v.downloads->client.size, 26836906u);
  // This document gives the client download no path, so the optional stays empty rather than
  // becoming an empty string.
  EXPECT_EQ(v.downloads->client.path, std::nullopt);
  ASSERT_EQ(v.libraries.size(), 97u);
  const LibArtifact& first = *v.libraries[0].downloads->artifact;
  EXPECT_EQ(first.path, "ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar");
  EXPECT_EQ(first.size, 1330045u);
  ASSERT_TRUE(v.libraries[0].rules);
  EXPECT_EQ(v.libraries[0].rules->at(0).os->name, "osx");
  ASSERT_TRUE(v.arguments && v.arguments->game && v.arguments->jvm);
  EXPECT_EQ(v.arguments->game->front(), "--username");
  EXPECT_TRUE(v.arguments->game->back().is_object());  // objects with rules and value are kept as they are
  EXPECT_EQ(v.arguments->jvm->back(), "${classpath}");
  EXPECT_EQ(v.inheritsFrom, std::nullopt);
}

// A document that inherits from another leaves out downloads and the asset keys; each stays empty,
// not defaulted.
TEST(VersionJson, ReadsTheRealLoaderDocument) {
  VersionJson v = read_ok(real_document("neoforge-21.1.203.json"));
  EXPECT_EQ(v.id, "neoforge-21.1.203");
  EXPECT_EQ(v.inheritsFrom, "1.21.1");
  EXPECT_EQ(v.mainClass, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ(v.libraries.size(), 47u);
  EXPECT_FALSE(v.downloads);
  EXPECT_FALSE(v.assetIndex);
  EXPECT_FALSE(v.assets);
}

TEST(VersionJson, AbsentKeysTakeDefaults) {
  // Whitespace around the object is allowed, and an empty object reads as exactly the default
  // model.
  VersionJson v = read_ok(" \n{}\t ");
  EXPECT_EQ(v, VersionJson{});

  // Null counts as absent for optional keys. Unknown keys are skipped even when they are repeated,
  // and free argument values keep their JSON type: a string, an object and an integer here.
  v = read_ok(R"({"inheritsFrom":null,"assets":null,"downloads":null,"arguments":{"game":["a",{"b":1},2]},
                 "unknown":1,"unknown":[{"deep":true}],
                 "libraries":[{"name":"only:a:name"},
                              {"rules":[{"action":"allow","os":{"arch":"x86"},"features":null}],
                               "downloads":{"classifiers":{"natives-windows":{"url":"u1"},"natives-windows":{"url":"u2"}}}}]})");
  EXPECT_FALSE(v.inheritsFrom);
  EXPECT_FALSE(v.assets);
  EXPECT_FALSE(v.downloads);
  ASSERT_TRUE(v.arguments);
  EXPECT_FALSE(v.arguments->jvm);
  EXPECT_EQ(*v.arguments->game, (std::vector<json::Value>{"a", json::Value::parse(R"({"b":1})"), 2}));
  ASSERT_EQ(v.libraries.size(), 2u);
  // An entry holding only "name" compares equal to a default LibEntry.
  EXPECT_EQ(v.libraries[0], LibEntry{});
  const Rule& rule = v.libraries[1].rules->at(0);
  // The architecture is kept only where the rules compare one.
  const std::optional<json::Value> arch =
      platform::kThisSystem.os_arch.empty() ? std::nullopt : std::optional<json::Value>("x86");
  // A null "features" reads as absent, as does an OsRule name the rule never gave.
  EXPECT_EQ(rule, (Rule{"allow", OsRule{std::nullopt, arch}, std::nullopt}));
  EXPECT_EQ(v.libraries[1].downloads->classifiers->at("natives-windows").url, "u2");  // the later one wins
}

// Sizes are read as u64 straight from the digits. -1 is a value error, while fractions, exponents
// and anything above 2^64-1 are type errors shown in floating form. The prefix up to the colon is
// 31 characters, so "-1" ends at column 33, "1.5" at 34 and the 20-digit overflow at 51.
TEST(VersionJson, SizesAreWholeUnsignedNumbers) {
  auto size_of = [](const std::string& size) -> std::string {
    auto read = read_version_json(R"({"downloads":{"client":{"size":)" + size + "}}}");
    if (!read) return read.message();
    return read->downloads->client.size ? std::to_string(*read->downloads->client.size) : "none";
  };
  EXPECT_EQ(size_of("0"), "0");
  EXPECT_EQ(size_of("18446744073709551615"), "18446744073709551615");
  EXPECT_EQ(size_of("9007199254740993"), "9007199254740993");  // not rounded through a double
  EXPECT_EQ(size_of("null"), "none");
  EXPECT_EQ(size_of("-1"), "invalid value: integer `-1`, expected u64 at line 1 column 33");
  EXPECT_EQ(size_of("1.5"), "invalid type: floating point `1.5`, expected u64 at line 1 column 34");
  EXPECT_EQ(size_of("1e3"), "invalid type: floating point `1000.0`, expected u64 at line 1 column 34");
  EXPECT_EQ(size_of("18446744073709551616"),
            "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 51");
}

// Pairs an input with the exact message its read must give.
struct ErrorCase {
  const char* input;
  const char* message;
};

// Repeating a known key is refused even when the second value is null, unlike repeating an unknown
// key. In {"id":"a","id":"b"} the second "id" closes at column 14, where the error is reported. An
// empty input reports column 0.
TEST(VersionJson, RefusalsNameWhatAndWhere) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {R"({"inheritsFrom":"a","inheritsFrom":null})", "duplicate field `inheritsFrom` at line 1 column 34"},
      {R"({"downloads":{"server":{}}})", "missing field `client` at line 1 column 26"},
      {R"({"downloads":5})", "invalid type: integer `5`, expected struct ClientDownloads at line 1 column 14"},
      {R"({"assetIndex":{"id":"17"}})", "missing field `url` at line 1 column 25"},
      {R"({"libraries":[{"rules":[{"os":{"name":"windows"}}]}]})", "missing field `action` at line 1 column 49"},
      {R"({"libraries":[{"rules":["allow"]}]})", "invalid type: string \"allow\", expected struct Rule at line 1 column 31"},
      {R"({"libraries":null})", "invalid type: null, expected a sequence at line 1 column 17"},
      {R"({"libraries":{}})", "invalid type: map, expected a sequence at line 1 column 13"},
      {R"({"libraries":[{"downloads":{"classifiers":{"natives-windows":null}}}]})",
       "invalid type: null, expected struct LibArtifact at line 1 column 65"},
      {R"({"libraries":[{"downloads":{"classifiers":[]}}]})", "invalid type: sequence, expected a map at line 1 column 42"},
      {R"({"libraries":[{"downloads":{"artifact":{"url":7}}}]})", "invalid type: integer `7`, expected a string at line 1 column 47"},
      {R"({"id":"a")", "EOF while parsing an object at line 1 column 9"},
      {R"({"libraries":[)", "EOF while parsing a list at line 1 column 14"},
      {R"({"id":"a)", "EOF while parsing a string at line 1 column 8"},
      {R"({} {})", "trailing characters at line 1 column 4"},
      {"{\n\"id\": tru}", "expected ident at line 2 column 10"},
  };
  // The failing input is printed alongside a mismatch.
  for (const auto& c : cases) EXPECT_EQ(read_error(c.input), c.message) << c.input;
}

TEST(VersionJson, NestingReadIntoTheModelIsLimited) {
  // The root object, "arguments", the "game" list, then free values: 127 levels in all may be read.
  auto with_game_depth = [](int arrays) {
    // The text before the added brackets, {"arguments":{"game":[, is 22 characters, so the n added
    // brackets span columns 23 to 22+n.
    return R"({"arguments":{"game":[)" + std::string(arrays, '[') + std::string(arrays, ']') + "]}}";
  };
  EXPECT_EQ(read_error(with_game_depth(124)), "ok");
  // 3 levels plus 125 added ones make 128, one past the limit; the error sits on the 125th added
  // bracket, at column 22+125=147.
  EXPECT_EQ(read_error(with_game_depth(125)), "recursion limit exceeded at line 1 column 147");
  // Values of keys the model skips may nest without limit.
  EXPECT_EQ(read_error(R"({"logging":)" + std::string(2000, '[') + std::string(2000, ']') + "}"), "ok");
}

// Unknown keys inside a rule, like "x", are ignored, and an OsRule given only a name leaves its
// architecture empty.
TEST(VersionJson, RulesFromValue) {
  auto rules = rules_from_value(json::Value::parse(R"([{"action":"allow","os":{"name":"windows"},"x":1},
                                                       {"action":"disallow","features":{"is_demo_user":true}}])"));
  ASSERT_TRUE(rules) << rules.message();
  ASSERT_EQ(rules->size(), 2u);
  EXPECT_EQ(rules->at(0), (Rule{"allow", OsRule{"windows"}, std::nullopt}));
  EXPECT_EQ(rules->at(1).features, json::Value::parse(R"({"is_demo_user":true})"));

  const std::pair<const char*, const char*> refused[] = {
      {"null", "invalid type: null, expected a sequence"},
      {R"({"action":"allow"})", "invalid type: map, expected a sequence"},
      {R"([{"os":{}}])", "missing field `action`"},
      {R"([{"action":null}])", "invalid type: null, expected a string"},
      {R"([{"action":"allow","os":"windows"}])", "invalid type: string \"windows\", expected struct OsRule"},
  };
  // These messages carry no line or column, since the input was parsed before rules_from_value saw
  // it.
  for (const auto& [value, message] : refused) {
    auto read = rules_from_value(json::Value::parse(value));
    ASSERT_FALSE(read) << value;
    EXPECT_EQ(read.message(), message) << value;
  }
}

}  // namespace
}  // namespace kv
