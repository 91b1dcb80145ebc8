/*
 * Checks the text helpers behind launch.log and the Java argument file: the quoted argument list,
 * token masking in arguments and in the game's output, timestamped appends, and quoting for an
 * argument file.
 */
#include "launch/launch_log.hpp"

#include <gtest/gtest.h>

#include "launch/token_args.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

TEST(ArgumentListText, QuotesAndEscapesEachArgument) {
  EXPECT_EQ(argument_list_text({}), "[]");
  EXPECT_EQ(argument_list_text({R"(C:\Games\java.exe)", "say \"hi\"", "Ник", std::string("a\0b\t\r\n\x01\x7f", 8)}),
            R"(["C:\\Games\\java.exe", "say \"hi\"", "Ник", "a\0b\t\r\n\u{1}\u{7f}"])");
  // Control characters beyond ASCII are escaped too; other non-ASCII characters stay.
  EXPECT_EQ(argument_list_text({"a\xC2\x85" "b\xC2\x9F\xC2\xA0\xC3\xA9"}),
            "[\"a\\u{85}b\\u{9f}\xC2\xA0\xC3\xA9\"]");
}

TEST(TokenMask, HidesTheOptionValueAndEveryOtherOccurrence) {
  const std::vector<std::string> args = {"java", "-Dkelvaron.auth.token=tok-1234", "-Dother=xtok-1234y",
                                         "-Dkelvaron.auth.token="};
  // The option's value, an occurrence inside another argument and even an empty option value all
  // become asterisks.
  EXPECT_EQ(mask_token_arguments(args, "tok-1234"),
            (std::vector<std::string>{"java", "-Dkelvaron.auth.token=********", "-Dother=x********y",
                                      "-Dkelvaron.auth.token=********"}));
  // Each occurrence becomes eight asterisks, so two give sixteen; a partial match stays.
  EXPECT_EQ(mask_token("tok-1234tok-1234 and tok-", "tok-1234"), "**************** and tok-");
  EXPECT_EQ(mask_token("nothing to hide", ""), "nothing to hide");
}

// The offline token "none" would turn words such as "Narrator library: none" into asterisks.
TEST(TokenMask, TokensTooShortToBeSecretsAreLeftInTheText) {
  EXPECT_EQ(mask_token("Narrator library: none", "none"), "Narrator library: none");
  // Seven characters are left in the text; eight are masked.
  EXPECT_EQ(mask_token("a 1234567 b", "1234567"), "a 1234567 b");
  EXPECT_EQ(mask_token("a 12345678 b", "12345678"), "a ******** b");
  // In the argument list, the option's value is masked even for a short token.
  EXPECT_EQ(mask_token_arguments({"-Dkelvaron.auth.token=none"}, "none"),
            std::vector<std::string>{"-Dkelvaron.auth.token=********"});
}

// The argument line hides any token, however short; only the game's output keeps short words.
TEST(TokenMask, ArgumentLineHidesEveryNonEmptyToken) {
  struct Case {
    std::string token;
    std::vector<std::string> args, logged;
  };
  const Case cases[] = {
      {"none", {"-Dkelvaron.auth.token=none", "-Dx=none", "--username", "none"},
       {"-Dkelvaron.auth.token=********", "-Dx=********", "--username", "********"}},
      {"a", {"-Dx=bab", "b"}, {"-Dx=b********b", "b"}},
      {"1234567", {"-Dx=01234567"}, {"-Dx=0********"}},
      {"", {"-Dkelvaron.auth.token=", "-Dx=y"}, {"-Dkelvaron.auth.token=********", "-Dx=y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_token_arguments(c.args, c.token), c.logged) << c.token;
}

TEST(AppendLogLine, AppendsTimestampedLinesAndIgnoresAnUnwritableFile) {
  test::TestApp t;
  const auto log = t.root() / "launch.log";
  append_log_line(t.app(), log, "thread started");
  append_log_text(log, "--- ARGS: []\n");
  append_log_line(t.app(), log, "java ok");
  // append_log_text writes its text verbatim, with no stamp; append_log_line prefixes the stamp
  // and adds a newline.
  EXPECT_EQ(test::read_text(log), "1700000000 thread started\n--- ARGS: []\n1700000000 java ok\n");
  append_log_line(t.app(), t.root() / "missing" / "launch.log", "lost");  // nothing to see, nothing thrown
  EXPECT_FALSE(std::filesystem::exists(t.root() / "missing"));
}

TEST(JavaArgfileLine, QuotesWhatTheJavaLauncherWouldSplitOrUnescape) {
  EXPECT_EQ(java_argfile_line("-Dkelvaron.auth.token=abc"), "\"-Dkelvaron.auth.token=abc\"\n");
  // Backslash, quote and newline are escaped; the space and # are kept because the whole line is
  // quoted.
  EXPECT_EQ(java_argfile_line("a b\\c\"d\ne#f"), "\"a b\\\\c\\\"d\\ne#f\"\n");
}

}  // namespace
}  // namespace kv
