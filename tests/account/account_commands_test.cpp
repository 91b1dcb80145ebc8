/*
 * Tests the auth_login, auth_restore and auth_logout commands through TestApp against a local HTTP
 * server, checking the command's reply, the account in the app's store, the nickname setting and
 * the saved store file. The AccountCommands fixture points settings.authUrl at the server and
 * seeds or reads the store's auth under its lock. HeldAccount writes a store file whose account is
 * sealed with a keyring key, then starts the app with a SharedKeyring whose KeyringState can stay
 * locked or give no answer, so the account loads held sealed. account_at_next_start reloads the
 * file with an open keyring to see what a later start would find.
 */
#include "account/account_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core/store_file.hpp"
#include "support/http_server.hpp"
#include "support/immutable_file.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

using test::HttpServer;
using test::Reply;
using test::TestApp;

// Each test gets a ready app whose auth address is its own server's URL with a trailing slash.
class AccountCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // use_auth_url reaches the store through t.app().state(), so the app is made ready first.
    t.ready();
    use_auth_url(server.url() + "/");
  }

  void use_auth_url(const std::string& url) {
    // The lock guard lives to the end of the block, so the edit happens under the store's lock.
    auto store = t.app().state().store.lock();
    store->settings.authUrl = url;
  }
  void store_auth(std::optional<AuthState> auth) {
    auto store = t.app().state().store.lock();
    store->auth = std::move(auth);
  }
  // copy() takes a snapshot, so comparisons do not hold the lock.
  std::optional<AuthState> stored_auth() { return t.app().state().store.copy().auth; }
  std::string nickname() { return t.app().state().store.copy().settings.nickname; }
  std::filesystem::path store_file() { return t.data_dir() / "launcher.json"; }

  // Flattens a call to one string: "<not found>" when no command matched, the JSON as is when
  // accepted, and "rejected " before it otherwise.
  std::string call(const std::string& name, const std::string& args = "{}") {
    auto reply = t.call(name, args);
    if (!reply) return "<not found>";
    return (reply->ok ? "" : "rejected ") + reply->json;
  }

  HttpServer server;
  TestApp t;
};

// The nick is trimmed of ideographic, tab and no-break spaces while the password goes out
// untouched; the reply leaves out the token, the store keeps it, and the saved file shows the nick
// but never the token text.
TEST_F(AccountCommands, LoginTrimsTheNickStoresTheAccountAndSavesItProtected) {
  server.post("/api/auth/login",
              Reply::json(R"({"ok":true,"token":"secret-token","nick":"Стив","uuid":"u-1","extra":1})"));
  store_auth(AuthState{"old", "Old", "u-0"});
  const std::string nick = "\xE3\x80\x80 Стив\t\xC2\xA0";  // ideographic and no-break spaces around
  EXPECT_EQ(call("auth_login", json::dump_compact({{"nick", nick}, {"password", " pass word "}})),
            R"({"ok":true,"auth":{"nick":"Стив","uuid":"u-1"}})");
  EXPECT_EQ(server.requests().at(0).body, R"({"nick":"Стив","password":" pass word "})");
  EXPECT_EQ(stored_auth(), (AuthState{"secret-token", "Стив", "u-1"}));
  EXPECT_EQ(nickname(), "Стив");
  const std::string saved = test::read_text(store_file());
  EXPECT_NE(saved.find("\"nick\": \"Стив\""), std::string::npos);
  EXPECT_EQ(saved.find("secret-token"), std::string::npos);
}

// A token that is not a string and missing nick and uuid all become empty texts, and the nickname
// setting follows.
TEST_F(AccountCommands, LoginWithoutMembersStoresEmptyTexts) {
  server.post("/api/auth/login", Reply::json(R"({"ok":true,"token":5})"));
  EXPECT_EQ(call("auth_login", R"({"nick":"a","password":"b"})"),
            R"({"ok":true,"auth":{"nick":"","uuid":""}})");
  EXPECT_EQ(stored_auth(), (AuthState{"", "", ""}));
  EXPECT_EQ(nickname(), "");
}

// The server's error string passes through as is, even empty; a non-string error, an "ok" that is
// not true, an array or a JSON 500 give the fallback credentials text; a non-JSON 502 gives the
// bad-reply text.
TEST_F(AccountCommands, RefusedLoginKeepsTheEarlierAccountAndExplains) {
  const struct {
    Reply reply;
    const char* result;
  } cases[] = {
      {Reply::json(R"({"ok":false,"error":"Аккаунт заблокирован"})", 403),
       R"({"ok":false,"error":"Аккаунт заблокирован"})"},
      {Reply::json(R"({"ok":false,"error":""})"), R"({"ok":false,"error":""})"},
      {Reply::json(R"({"ok":false,"error":5})"), R"({"ok":false,"error":"Неверный ник или пароль."})"},
      {Reply::json(R"({"ok":"true","token":"t"})"), R"({"ok":false,"error":"Неверный ник или пароль."})"},
      {Reply::json(R"([{"ok":true}])"), R"({"ok":false,"error":"Неверный ник или пароль."})"},
      {Reply::json(R"({"ok":false})", 500), R"({"ok":false,"error":"Неверный ник или пароль."})"},
      {Reply::text("<html>502</html>", 502), R"({"ok":false,"error":"Некорректный ответ сервера."})"},
  };
  const AuthState earlier{"tok", "Nick", "u"};
  store_auth(earlier);
  for (const auto& c : cases) {
    server.post("/api/auth/login", c.reply);
    EXPECT_EQ(call("auth_login", R"({"nick":"a","password":"b"})"), c.result) << c.reply.body;
  }
  // An empty auth address is refused before any request and gives the unavailable text.
  use_auth_url("");
  EXPECT_EQ(call("auth_login", R"({"nick":"a","password":"b"})"),
            R"({"ok":false,"error":"Сервер авторизации недоступен."})");
  // No failed login replaces the earlier account, and none writes the store file.
  EXPECT_EQ(stored_auth(), earlier);
  EXPECT_FALSE(std::filesystem::exists(store_file()));
}

// The token in the validate reply is ignored: the stored token is kept while nick, uuid and the
// nickname setting are refreshed.
TEST_F(AccountCommands, RestoreRefreshesNickAndUuidButKeepsTheStoredToken) {
  server.post("/api/auth/validate", Reply::json(R"({"ok":true,"token":"other","nick":"New","uuid":"u-2"})"));
  store_auth(AuthState{"tok", "Old", "u-1"});
  EXPECT_EQ(call("auth_restore"), R"({"nick":"New","uuid":"u-2"})");
  EXPECT_EQ(server.requests().at(0).body, R"({"token":"tok"})");
  EXPECT_EQ(stored_auth(), (AuthState{"tok", "New", "u-2"}));
  EXPECT_EQ(nickname(), "New");
}

// A false or string "ok", an array, a non-JSON body and an unreachable server all clear the
// account, and the saved file then holds "auth": null.
TEST_F(AccountCommands, RestoreClearsTheAccountWhenValidationFailsInAnyWay) {
  const Reply replies[] = {Reply::json(R"({"ok":false})"), Reply::json(R"({"ok":"true"})"), Reply::json("[1,2]"),
                           Reply::text("not json")};
  for (const auto& reply : replies) {
    server.post("/api/auth/validate", reply);
    store_auth(AuthState{"tok", "Nick", "u"});
    EXPECT_EQ(call("auth_restore"), "null") << reply.body;
    EXPECT_FALSE(stored_auth()) << reply.body;
  }
  store_auth(AuthState{"tok", "Nick", "u"});
  use_auth_url("https://127.0.0.1:1");
  EXPECT_EQ(call("auth_restore"), "null");
  EXPECT_FALSE(stored_auth());
  EXPECT_NE(test::read_text(store_file()).find("\"auth\": null"), std::string::npos);
}

// With no account the restore sends nothing and leaves no store file.
TEST_F(AccountCommands, RestoreWithoutAccountAsksNothingAndWritesNothing) {
  EXPECT_EQ(call("auth_restore"), "null");
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(store_file()));
}

// kNoAuthVariable set, even to an empty string, replaces the stored account with the offline
// identity (a 4-byte token, a 6-byte nick, the all-zero UUID) without asking the server, and the
// store is saved.
TEST_F(AccountCommands, OfflineVariableInstallsTheFixedIdentityWithoutTheServer) {
  store_auth(AuthState{"tok", "Nick", "u"});
  t.environment.values[kNoAuthVariable] = "";
  const AuthState offline = offline_identity();
  EXPECT_EQ(offline.token.size(), 4u);
  EXPECT_EQ(offline.nick.size(), 6u);
  EXPECT_EQ(offline.uuid, "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(call("auth_restore"), R"({"nick":")" + offline.nick + R"(","uuid":"00000000-0000-0000-0000-000000000000"})");
  EXPECT_EQ(stored_auth(), offline);
  EXPECT_EQ(nickname(), offline.nick);
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_TRUE(std::filesystem::exists(store_file()));
}

TEST_F(AccountCommands, OfflineVariableThatIsNotUnicodeCountsAsUnset) {
  // "\xFF" is not valid UTF-8, so the variable counts as unset and the restore finds no account.
  t.environment.values[kNoAuthVariable] = "\xFF";
  EXPECT_EQ(call("auth_restore"), "null");
  EXPECT_FALSE(stored_auth());
}

// The token is sent and the account cleared even when the server answers ok:false, while the
// nickname setting stays; an unreachable server clears it too.
TEST_F(AccountCommands, LogoutSignsOutOnTheServerAndAlwaysClears) {
  server.post("/api/auth/logout", Reply::json(R"({"ok":false})"));
  store_auth(AuthState{"tok", "Nick", "u"});
  t.app().state().store.lock()->settings.nickname = "Nick";
  EXPECT_EQ(call("auth_logout"), "null");
  EXPECT_EQ(server.requests().at(0).body, R"({"token":"tok"})");
  EXPECT_FALSE(stored_auth());
  EXPECT_EQ(nickname(), "Nick");

  store_auth(AuthState{"tok", "Nick", "u"});
  use_auth_url("https://127.0.0.1:1");
  EXPECT_EQ(call("auth_logout"), "null");
  EXPECT_FALSE(stored_auth());
}

// With no account, logout sends no request but the store is still saved.
TEST_F(AccountCommands, LogoutWithoutAccountAsksNothingButSaves) {
  EXPECT_EQ(call("auth_logout"), "null");
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_TRUE(std::filesystem::exists(store_file()));
}

// A keyring holding one key: while `locked` it gives none, and its first `silent_loads` loads
// get no answer (a keyring still starting).
struct KeyringState {
  std::string key = std::string(32, 'K');
  bool locked = false;
  int silent_loads = 0;
  // Counts every call of load, so tests can check how often the keyring was asked.
  int loads = 0;
};

// Refers to a KeyringState the fixture owns, so a test can lock the keyring or read its count
// while the app holds this object.
class SharedKeyring final : public platform::KeyStore {
 public:
  explicit SharedKeyring(KeyringState& state) : state_(state) {}
  Lookup load() override {
    // The count rises before the check, so silent_loads = 1 leaves only the first load unanswered.
    if (++state_.loads <= state_.silent_loads) return {Lookup::Answer::unavailable, {}, "no answer", true};
    if (state_.locked) return {Lookup::Answer::unavailable, {}, "the keyring stays locked"};
    return {Lookup::Answer::found, {state_.key}, {}};
  }
  // Adding always fails, so no key can be stored in this keyring.
  Status add(std::string_view) override { return make_error("not here"); }

 private:
  KeyringState& state_;
};

// The stored account while the keyring does not open it at start: held sealed, never shown, and
// what the commands do with it is what the next start finds.
class HeldAccount : public ::testing::Test {
 protected:
  // A new start with the stored account sealed by the keyring's key, the keyring as `keyring` says.
  TestApp& start() {
    // Each start replaces the app; its keyring shares `keyring`'s state.
    t = std::make_unique<TestApp>(Endpoints::built_in(), std::make_unique<SharedKeyring>(keyring));
    StoreShape stored = empty_store();
    stored.settings.nickname = "Old";
    stored.auth = AuthState{"tok-old", "Old", "u-old"};
    // A separate open keyring with the same key seals the file, so sealing works even while
    // `keyring` is locked.
    KeyringState open_keyring{keyring.key};
    platform::KeyProtection sealer(t->root() / "unused.key", std::make_unique<SharedKeyring>(open_keyring));
    test::write_text(store_file(), store_file_text(stored, sealer));
    t->ready();
    // The auth address is set once the app is ready, on the store it loaded.
    t->app().state().store.lock()->settings.authUrl = server.url() + "/";
    return *t;
  }
  std::filesystem::path store_file() { return t->data_dir() / "launcher.json"; }
  std::string call(const std::string& name, const std::string& args = "{}") {
    auto reply = t->call(name, args);
    return reply ? reply->json : "<not found>";
  }
  // What the next start finds with the keyring open.
  std::optional<AuthState> account_at_next_start() {
    // A fresh open keyring with the same key stands for the next start.
    KeyringState open_keyring{keyring.key};
    platform::KeyProtection protection(t->data_dir() / "protection.key", std::make_unique<SharedKeyring>(open_keyring));
    auto loaded = load_store(store_file(), protection);
    if (!loaded) {
      ADD_FAILURE() << "the store does not load";
      return std::nullopt;
    }
    // Whatever loads must come out unsealed with the keyring open.
    EXPECT_FALSE(loaded->sealed_auth);
    return loaded->auth;
  }

  HttpServer server;
  KeyringState keyring;
  std::unique_ptr<TestApp> t;
};

// Whatever the key file beside the locked keyring holds (nothing, no key, a folder that cannot
// be moved), no command loses the account the keyring will open, and a sign-in is kept wherever
// a key can be kept.
TEST_F(HeldAccount, WhatTheCommandsDoWithItWhileTheKeyringIsLocked) {
  server.post("/api/auth/login", Reply::json(R"({"ok":true,"token":"tok-new","nick":"New","uuid":"u-new"})"));
  server.post("/api/auth/logout", Reply::json(R"({"ok":true})"));
  const AuthState old_account{"tok-old", "Old", "u-old"};
  const AuthState new_account{"tok-new", "New", "u-new"};
  // none leaves no key file; cut_short writes 31 bytes, one short of the 32-byte key; fixed_folder
  // puts a folder made immutable at the key path.
  enum class KeyFile { none, cut_short, fixed_folder };
  struct Case {
    const char* command;
    const char* args;
    const char* reply;
    std::optional<AuthState> next_start;
  };
  const Case cases[] = {
      // Signing out removes it for good.
      {"auth_logout", "{}", "null", std::nullopt},
      // Signing in puts the new account in its place.
      {"auth_login", R"({"nick":"New","password":"pw"})", R"({"ok":true,"auth":{"nick":"New","uuid":"u-new"}})",
       new_account},
      // Restoring has none to show and keeps it for a start where the keyring opens.
      {"auth_restore", "{}", "null", old_account},
  };
  for (const KeyFile key_file : {KeyFile::none, KeyFile::cut_short, KeyFile::fixed_folder}) {
    for (const auto& c : cases) {
      const std::string name = std::string(c.command) + ", key file " + std::to_string(static_cast<int>(key_file));
      keyring.locked = true;
      start();
      const auto key_path = t->data_dir() / "protection.key";
      std::optional<test::ImmutableFile> fixed;
      if (key_file == KeyFile::cut_short) test::write_text(key_path, std::string(31, 'k'));
      if (key_file == KeyFile::fixed_folder) {
        test::write_text(key_path / "inside", "kept");
        fixed.emplace(key_path);
        // When the folder cannot be made immutable, this case is skipped for this command.
        if (!fixed->set()) continue;  // a folder cannot be made immutable here
      }
      // With the keyring locked, the started app shows no account.
      EXPECT_FALSE(t->app().state().store.copy().auth) << name;
      EXPECT_EQ(call(c.command, c.args), c.reply) << name;
      // A later save writes what the command left.
      EXPECT_NE(call("store_set_settings", R"({"patch":{"memoryMb":2048}})").find(R"("memoryMb":2048)"),
                std::string::npos)
          << name;
      // Where no key can be kept, a sign-in holds for this run only, and the held account stays.
      const bool unkept = key_file == KeyFile::fixed_folder && c.next_start == new_account;
      if (unkept) EXPECT_EQ(t->app().state().store.copy().auth, new_account) << name;
      // The folder's immutability is released before the reload reads the data folder.
      fixed.reset();
      EXPECT_EQ(account_at_next_start(), unkept ? old_account : c.next_start) << name;
    }
  }
}

// A keyring still starting when the store was loaded is asked once more when the page restores
// the account: the player stays signed in.
TEST_F(HeldAccount, RestoringAsksAKeyringThatWasStillStartingOnceMore) {
  server.post("/api/auth/validate", Reply::json(R"({"ok":true,"nick":"Old","uuid":"u-old"})"));
  // The first load gets no answer, so the start holds the account sealed.
  keyring.silent_loads = 1;
  start();
  EXPECT_FALSE(t->app().state().store.copy().auth);
  EXPECT_EQ(call("auth_restore"), R"({"nick":"Old","uuid":"u-old"})");
  EXPECT_EQ(server.requests().at(0).body, R"({"token":"tok-old"})");
  // Two loads: one at start and the second asked during the restore.
  EXPECT_EQ(keyring.loads, 2);
  EXPECT_EQ(account_at_next_start(), (AuthState{"tok-old", "Old", "u-old"}));
}

}  // namespace
}  // namespace kv
