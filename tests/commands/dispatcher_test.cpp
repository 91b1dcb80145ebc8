/*
 * Tests the command dispatcher through TestApp: lookup by exact name, argument errors rejected
 * with texts naming the key, command and reason, store_get replying the compact store without the
 * token, window commands acting on TestApp's fake window, and the app commands for external links,
 * the Java picker, the last server and web error logging. reply_text renders a call as "ok …",
 * "rejected …" or "<not found>".
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include "core/store_file.hpp"
#include "platform/system_facts.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

using test::reply_text;
using test::TestApp;

TEST(Dispatcher, NamesAndArgumentsAreCheckedWithTheBridgeTexts) {
  TestApp t;
  struct Case {
    const char* name;
    const char* args;
    const char* reply;
  };
  const Case cases[] = {
      {"app_version", "{}", R"(ok "1.4.45")"},
      {"app_version", R"({"unused":1,"more":[true]})", R"(ok "1.4.45")"},
      {"Store_get", "{}", "<not found>"},
      {"nope", "{}", "<not found>"},
      {"auth_login", R"({"nick":"a"})",
       R"(rejected "invalid args `password` for command `auth_login`: command auth_login missing required key password")"},
      {"auth_login", R"({"nick":5,"password":"p"})",
       R"(rejected "invalid args `nick` for command `auth_login`: invalid type: integer `5`, expected a string")"},
      {"app_set_last_server", R"({"id":null})",
       R"(rejected "invalid args `id` for command `app_set_last_server`: invalid type: null, expected a string")"},
      {"app_open_external", R"({"url":["https://x"]})",
       R"(rejected "invalid args `url` for command `app_open_external`: invalid type: sequence, expected a string")"},
      {"log_web_error", "not json",
       R"(rejected "invalid args `message` for command `log_web_error`: command log_web_error expected a value for key message but the IPC call used a bytes payload")"},
      {"win_is_maximized", "{}", "ok false"},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_text(t.call(c.name, c.args)), c.reply) << c.name << " " << c.args;
  // The not-found text names the command exactly as asked.
  EXPECT_EQ(command_not_found("Store_get"), "Command Store_get not found");
  // A system text with bytes that are not UTF-8 (a path) still makes a JSON string.
  EXPECT_EQ(CommandReply::reject("/p/\xff: denied").json, "\"/p/\xEF\xBF\xBD: denied\"");
}

TEST(Dispatcher, StoreGetRepliesTheWholeStoreCompactly) {
  TestApp t;
  App& app = t.ready();
  // Extra arguments are ignored, and the reply equals write_store_compact of a snapshot of the
  // store.
  EXPECT_EQ(reply_text(t.call("store_get", R"({"x":1})")), "ok " + write_store_compact(app.state().store.copy()));
  {
    auto store = app.state().store.lock();
    store->auth = AuthState{"tok", "Nick", "uuid-1"};
    store->skin = Skin{"slim", std::nullopt};
  }
  const std::string reply = t.call("store_get")->json;
  EXPECT_NE(reply.find(R"("skin":{"model":"slim","file":null})"), std::string::npos);
  // The account without its token: nothing in the page uses it.
  EXPECT_TRUE(reply.ends_with(R"("auth":{"nick":"Nick","uuid":"uuid-1"}})")) << reply;
  EXPECT_EQ(reply.find(R"("tok")"), std::string::npos) << reply;
}

// win_maximize toggles the fake window; once the window cannot answer (answers = false),
// win_is_maximized reports false.
TEST(Dispatcher, WindowCommandsActOnTheCallingWindow) {
  TestApp t;
  t.call("win_maximize");
  EXPECT_TRUE(t.window.maximized);
  EXPECT_EQ(t.call("win_is_maximized")->json, "true");
  t.call("win_maximize");
  EXPECT_FALSE(t.window.maximized);
  t.call("win_minimize");
  EXPECT_TRUE(t.window.minimized);
  t.call("win_close");
  EXPECT_TRUE(t.window.close_requested);
  t.window.answers = false;
  EXPECT_EQ(t.call("win_is_maximized")->json, "false");
  t.call("win_maximize");  // cannot be asked: maximise
  EXPECT_TRUE(t.window.maximized);
}

// The shell runs these at once on the window's thread, never behind a slow command.
TEST(Dispatcher, OnlyTheFourWindowCommandsCountAsWindowCommands) {
  // Matching is exact: case, a trailing space, an empty name or other win_ names do not count.
  for (const char* name : {"win_minimize", "win_maximize", "win_close", "win_is_maximized"})
    EXPECT_TRUE(is_window_command(name)) << name;
  for (const char* name : {"Win_close", "win_restore", "win_close ", "", "store_get", "auth_login", "update_install",
                           "app_pick_java", "plugin:event|listen"})
    EXPECT_FALSE(is_window_command(name)) << name;
}

TEST(AppCommands, OpenOnlySecureAddressesAndTheGameFolder) {
  TestApp t;
  for (const char* url : {"https://kelvaron.example/news", "http://x", "HTTPS://x", "https:/", ""})
    EXPECT_EQ(t.call("app_open_external", json::dump_compact({{"url", url}}))->json, "null");
  EXPECT_EQ(t.opener.opened, std::vector<std::string>{"https://kelvaron.example/news"});
  t.call("app_open_game_dir");
  // The game folder is opened by path even though, as the next check shows, it is not created.
  EXPECT_EQ(t.opener.opened.back(), (t.data_dir() / "game").string());
  EXPECT_FALSE(std::filesystem::exists(t.data_dir() / "game"));
}

// Three queued dialog answers: a path is replied as a string, and a cancel or a non-local file
// both give null.
TEST(AppCommands, PickJavaRepliesTheChosenPathOrNull) {
  TestApp t;
  t.dialogs.answer_path("/opt/jdk/bin/java.exe");
  t.dialogs.answer_cancel();
  t.dialogs.answer_not_local();
  EXPECT_EQ(t.call("app_pick_java")->json, R"("/opt/jdk/bin/java.exe")");
  EXPECT_EQ(t.call("app_pick_java")->json, "null");
  EXPECT_EQ(t.call("app_pick_java")->json, "null");
  ASSERT_EQ(t.dialogs.asked.size(), 3u);
  // "java.exe" files on Windows; the Java executable has no extension here.
  const bool windows = &platform::kThisSystem == &platform::kWindowsFacts;
  EXPECT_EQ(t.dialogs.asked[0].filters[0].name, windows ? "java.exe" : "java");
  EXPECT_EQ(t.dialogs.asked[0].filters[0].extensions, windows ? std::vector<std::string>{"exe"} : std::vector<std::string>{});
}

TEST(AppCommands, LastServerIsStoredAndSaved) {
  TestApp t;
  // An empty id is still stored and saved.
  EXPECT_EQ(t.call("app_set_last_server", R"({"id":""})")->json, "null");
  EXPECT_EQ(t.app().state().store.copy().lastServer, "");
  EXPECT_NE(test::read_text(store_path(t.app())).find(R"("lastServer": "")"), std::string::npos);
}

TEST(AppCommands, WebErrorsReplaceTheLogBesideTheProgram) {
  TestApp t;
  // The log is written to root/bin, which the test creates first.
  std::filesystem::create_directories(t.root() / "bin");
  t.call("log_web_error", R"({"message":"first"})");
  testing::internal::CaptureStderr();
  t.call("log_web_error", R"({"message":"second\nline\u0000end"})");
  // The explicit lengths 26 and 29 keep the embedded NUL byte, which would otherwise end the
  // literal.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[webview] second\nline\0end\n", 26));
  EXPECT_EQ(test::read_text(t.root() / "bin" / "webview-error.log"),
            std::string("[1700000000] second\nline\0end\n", 29));
}

}  // namespace
}  // namespace kv
