/*
 * These tests build the application configuration from the embedded assets and pin the program's
 * identity, its single window and its document content policy. They also pin which shell
 * operations the window is granted, the strict semantic version parser, and the two helpers that
 * place the policy into a page.
 */
#include "webui/app_config.hpp"

#include <gtest/gtest.h>

#include "webui/content_policy.hpp"

using namespace kv::webui;

namespace {

// Each test gets a freshly generated configuration; a failed generation is reported before the
// value is taken.
AppConfig config() {
  auto built = generate_context(embedded_assets());
  EXPECT_TRUE(built.ok());
  return std::move(built).value();
}

}  // namespace

TEST(AppConfig, DescribesTheProgramAndItsOneWindow) {
  AppConfig c = config();
  EXPECT_EQ(c.identifier, "community.kelvaron.launcher");
  EXPECT_EQ(c.package.product_name, "Kelvaron Launcher");
  EXPECT_EQ(c.package.version, "1.4.45");
  EXPECT_EQ(c.package.semantic_version.major, 1u);
  EXPECT_EQ(c.package.semantic_version.minor, 4u);
  EXPECT_EQ(c.package.semantic_version.patch, 45u);
  EXPECT_EQ(c.package.package_name, "kelvaron-launcher");

  const WindowSpec& w = c.window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Kelvaron Launcher");
  // The start page must name an entry in the asset table, not just any path.
  EXPECT_NE(c.assets.find(w.start_page), nullptr);
  EXPECT_EQ(std::tie(w.width, w.height, w.min_width, w.min_height), std::make_tuple(1160, 720, 980, 620));
  EXPECT_TRUE(w.centered);
  EXPECT_FALSE(w.decorations);
  EXPECT_EQ(std::make_tuple(w.background.red, w.background.green, w.background.blue, w.background.alpha),
            std::make_tuple(0x0a, 0x0c, 0x0f, 0xff));
  // The single pattern "**" lets the local-file scope admit every path.
  EXPECT_EQ(c.local_files.scope, std::vector<std::string>{"**"});
  // The icon file is a Windows icon directory.
  ASSERT_GE(c.icon_ico.size(), 6u);
  // In an icon directory the type field at offset 2 is 1 for icons, and the image count sits at
  // offset 4.
  EXPECT_EQ(c.icon_ico[2], 1);
  EXPECT_EQ(c.icon_ico[4], 6);  // six images
}

TEST(AppConfig, DocumentPolicyAddsOnlyTheScriptDirective) {
  AppConfig c = config();
  const std::string written =
      "default-src 'self' ipc: http://ipc.localhost; img-src 'self' asset: http://asset.localhost data:; "
      "style-src 'self' 'unsafe-inline'; font-src 'self' data:";
  EXPECT_EQ(c.content_security_policy, written);
  // The policy length is pinned as well, so any added or dropped character fails here and not only
  // in the string comparison.
  EXPECT_EQ(written.size(), 153u);
  // For the document, the script directive is appended after the written policy and carries the
  // page's script hash after 'self'.
  EXPECT_EQ(c.policy_for_page("/index.html"),
            written + "; script-src 'self' 'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(AppConfig, GrantsTheMainPageEventSubscriptionAndNothingElseOfTheShell) {
  AppConfig c = config();
  // Only subscribing and unsubscribing to events is granted, and only to the window labelled
  // "main".
  EXPECT_TRUE(c.permissions.authorize("main", "plugin:event|listen").ok());
  EXPECT_TRUE(c.permissions.authorize("main", "plugin:event|unlisten").ok());
  for (const char* op : {"plugin:event|emit", "plugin:event|emit_to", "plugin:app|version", "plugin:opener|open_url",
                         "plugin:shell|open", "plugin:dialog|open", "plugin:window|close", "plugin:"}) {
    auto refused = c.permissions.authorize("main", op);
    ASSERT_FALSE(refused.ok()) << op;
    // Each refusal message names the operation and the window, and even the bare "plugin:" prefix
    // is refused.
    EXPECT_EQ(refused.message(), std::string("shell operation ") + op + " is not allowed for window main");
  }
  // A window with any other label is refused even the operations that "main" may use.
  EXPECT_FALSE(c.permissions.authorize("other", "plugin:event|listen").ok());
}

TEST(ShellOperations, AreToldApartByTheirPrefix) {
  // The "plugin:" prefix counts only at the very start and only in lower case.
  EXPECT_TRUE(is_shell_operation("plugin:event|listen"));
  EXPECT_FALSE(is_shell_operation("app_version"));
  EXPECT_FALSE(is_shell_operation("Plugin:event|listen"));
  EXPECT_FALSE(is_shell_operation("xplugin:app|version"));
}

TEST(SemanticVersion, ParsesCoreAndOptionalParts) {
  auto v = parse_semantic_version("2.10.0-rc.1+build.7");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(std::tie(v->major, v->minor, v->patch), std::make_tuple(2u, 10u, 0u));
  EXPECT_EQ(v->pre_release, "rc.1");
  EXPECT_EQ(v->build, "build.7");
  // The parser demands exactly three numeric parts with no leading zeros and no empty parts. It
  // also refuses a "-" or "+" with nothing after it, empty dot-separated identifiers and any
  // surrounding characters such as a trailing space.
  for (const char* bad : {"", "1.4", "1.4.45.1", "01.4.45", "1.4.x", "1..45", "1.4.45-", "1.4.45+", "1.4.45-a..b",
                          "-1.4.45", "1.4.45 "}) {
    EXPECT_FALSE(parse_semantic_version(bad).ok()) << bad;
  }
}

TEST(ContentPolicy, MetaComesFirstInTheHeadWithTheValueEscaped) {
  // The head tag is matched regardless of case, and the meta goes directly after it, ahead of the
  // charset meta. Quotes, angle brackets and ampersands in the value become entities.
  EXPECT_EQ(insert_policy_meta("<!doctype html><html><HEAD lang=x><meta charset=\"UTF-8\"></head></html>",
                               "default-src 'self'; x \"<&>\""),
            "<!doctype html><html><HEAD lang=x><meta http-equiv=\"Content-Security-Policy\" "
            "content=\"default-src 'self'; x &quot;&lt;&amp;&gt;&quot;\"><meta charset=\"UTF-8\"></head></html>");
  // A <header> is not the head; without a head the meta goes right after <html>.
  EXPECT_EQ(insert_policy_meta("<html><header></header></html>", "p"),
            "<html><meta http-equiv=\"Content-Security-Policy\" content=\"p\"><header></header></html>");
  // With neither a head nor an html tag, the meta is put at the very start of the text.
  EXPECT_EQ(insert_policy_meta("<p>x</p>", "p"), "<meta http-equiv=\"Content-Security-Policy\" content=\"p\"><p>x</p>");
}

TEST(ContentPolicy, ScriptDirectiveListsSelfThenTheHashes) {
  // 'self' always comes first, even when no hashes are given, and the hashes follow in the order
  // passed.
  EXPECT_EQ(policy_with_scripts("a", {}), "a; script-src 'self'");
  EXPECT_EQ(policy_with_scripts("a", {"'sha256-x'", "'sha256-y'"}), "a; script-src 'self' 'sha256-x' 'sha256-y'");
}
