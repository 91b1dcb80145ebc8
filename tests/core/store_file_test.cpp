/*
 * Tests the store file from reading to saving. Some tests write launcher.json into a TestApp's
 * data folder before ready(), so the store is loaded and repaired by startup. Others call
 * read_store, load_store, store_file_text and write_store_compact directly. The behaviours checked
 * are: reading the object and positional array forms; falling back to a repaired empty store when
 * any part is unusable; the repair rules; exact pretty and compact output; and sealing the account
 * token through a protection object before it reaches disk. Saving goes through save_store, and
 * the tests check its permission bits, failed writes, backups of unusable files and that nothing
 * is written before the first change.
 */
#include "core/store_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "build_config.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

using test::read_text;
using test::TestApp;
using test::write_text;

// Most members hold values that differ from the fallback defaults checked below (nickname "Steve",
// memoryMb 6144, a token in the clear), so a load that silently fell back shows up; each unusable
// variant below is this text with one substitution.
const std::string kFullStore = R"({
  "settings": {"nickname": "Steve", "authUrl": "https://auth.example", "backgroundId": "b:x.png",
               "scene": "city", "userTheme": null, "javaPath": null, "memoryMb": 6144, "jvmArgs": "-Xss2m",
               "resolutionW": 1280, "resolutionH": 720, "fullscreen": true, "serverAddress": "mc.example",
               "autoJoin": false, "closeOnPlay": true},
  "skin": {"model": "slim", "file": "skin-1.png"},
  "backgrounds": [{"id": "u:1", "name": "Mine", "file": "/p/1.png"}],
  "lastVersion": "1.20.4",
  "lastServer": "survival",
  "auth": {"token": "tok-123", "nick": "Steve", "uuid": "u-1"}
})";

// Only the first occurrence of from is replaced, and from must be present: a missing one makes
// find return npos, and std::string::replace then throws std::out_of_range.
std::string replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The file is written before ready(), so the store returned is the one startup loaded and
// repaired; it is copied out so it outlives the TestApp.
StoreShape load_through_setup(const std::string& file_text) {
  TestApp t;
  write_text(t.data_dir() / "launcher.json", file_text);
  return t.ready().state().store.copy();
}

// Each entry breaks the file in one way: not JSON at all, a required member missing (nickname,
// model, uuid), a duplicated key, a number given as a string, null where an array or string is
// needed, extra bytes before the object, trailing text after it, or nothing but white space. One
// such flaw discards the whole file, and the checks below are the repaired empty store's values,
// such as memoryMb 4096 and 1920 by 1080.
TEST(StoreFile, UnusableFilesFallBackToTheRepairedEmptyStore) {
  const std::string unusable[] = {
      "not json",
      replace(kFullStore, R"("nickname": "Steve", )", ""),
      replace(kFullStore, R"("lastServer": "survival",)", R"("lastServer": "survival", "lastServer": "x",)"),
      replace(kFullStore, R"("memoryMb": 6144)", R"("memoryMb": "6144")"),
      replace(kFullStore, R"("backgrounds": [{"id": "u:1", "name": "Mine", "file": "/p/1.png"}])", R"("backgrounds": null)"),
      replace(kFullStore, R"("lastVersion": "1.20.4")", R"("lastVersion": null)"),
      replace(kFullStore, R"(, "uuid": "u-1")", ""),
      replace(kFullStore, R"("model": "slim", )", ""),
      "\xEF\xBB\xBF" + kFullStore,
      kFullStore + " x",
      "",
      "   ",
  };
  for (const auto& text : unusable) {
    const StoreShape store = load_through_setup(text);
    EXPECT_EQ(store.settings.nickname, "") << text;
    EXPECT_FALSE(store.auth) << text;
    EXPECT_TRUE(store.backgrounds.empty()) << text;
    EXPECT_EQ(store.settings.memoryMb, 4096u) << text;
    EXPECT_EQ(store.settings.resolutionW, 1920u) << text;
    EXPECT_EQ(store.settings.resolutionH, 1080u) << text;
    EXPECT_EQ(store.settings.scene, "heli") << text;
    EXPECT_EQ(store.lastVersion, "1.21.1") << text;
    EXPECT_EQ(store.lastServer, "") << text;
    // The expected URL and address come from the build configuration rather than literals, so this
    // test holds for any build.
    EXPECT_EQ(store.settings.authUrl, build::kAuthUrl) << text;
    EXPECT_EQ(store.settings.serverAddress, build::kServerAddress) << text;
    EXPECT_FALSE(store.settings.autoJoin) << text;
    EXPECT_EQ(store.settings.backgroundId, "") << text;
  }
}

// A usable file is read member by member, and the results are compared with the exact values
// written in kFullStore.
TEST(StoreFile, ReadsEveryFormItAccepts) {
  StoreShape full = load_through_setup(kFullStore);
  EXPECT_EQ(full.settings.nickname, "Steve");
  EXPECT_EQ(full.settings.memoryMb, 6144u);
  EXPECT_EQ(full.skin, (Skin{"slim", "skin-1.png"}));
  EXPECT_EQ(full.backgrounds, (std::vector<BgRef>{{"u:1", "Mine", "/p/1.png"}}));
  EXPECT_EQ(full.auth, (AuthState{"tok-123", "Steve", "u-1"}));

  // Unknown keys at any depth are skipped.
  StoreShape extra = load_through_setup(
      replace(replace(kFullStore, R"("lastServer": "survival",)", R"("lastServer": "survival", "future": {"a": [1]},)"),
              R"("uuid": "u-1")", R"("uuid": "u-1", "refreshed": 5)"));
  // The extra keys sit at top level ("future", holding an object with an array) and inside auth
  // ("refreshed"); equality with full shows they are dropped without disturbing any member that is
  // read.
  EXPECT_EQ(extra, full);

  // The array forms, positionally.
  StoreShape arrays = load_through_setup(
      R"([["Alex","https://a.example","b:y","heli",null,null], ["classic", null], [], "", "lobby", ["t","Alex","u"]])");
  // In the array form, position decides the member, in the object's order: settings, skin,
  // backgrounds, lastVersion, lastServer, auth. This settings array has only six elements
  // (nickname, authUrl, backgroundId, scene, userTheme, javaPath), so memoryMb takes its default
  // 4096.
  EXPECT_EQ(arrays.settings.nickname, "Alex");
  EXPECT_EQ(arrays.settings.memoryMb, 4096u);
  EXPECT_EQ(arrays.skin, (Skin{"classic", std::nullopt}));
  EXPECT_EQ(arrays.lastVersion, "1.21.1");  // empty, repaired
  EXPECT_EQ(arrays.lastServer, "lobby");
  EXPECT_EQ(arrays.auth, (AuthState{"t", "Alex", "u"}));

  // Missing optional members take their defaults.
  StoreShape minimal = load_through_setup(R"({"settings": {"nickname": "N"}})");
  EXPECT_EQ(minimal.lastVersion, "1.21.1");
  // A usable file that omits lastServer, autoJoin and backgroundId gets "create", true and
  // "b:space.png". The fallback store above instead has an empty lastServer, false and an empty
  // backgroundId, so falling back is not the same as reading a file with every optional member
  // absent.
  EXPECT_EQ(minimal.lastServer, "create");
  EXPECT_TRUE(minimal.settings.autoJoin);
  EXPECT_EQ(minimal.settings.backgroundId, "b:space.png");
}

TEST(StoreFile, RepairsRunInOrderOnTheValuesAsTheyStand) {
  struct Case {
    std::string auth_url, server_address;
    std::string expect_auth_url, expect_server_address;
  };
  const std::string builtin_auth = build::kAuthUrl;
  const std::string builtin_server = build::kServerAddress;
  // Traced through repair_store: the first three auth URLs are all replaced by the built-in one,
  // while the upper-case LOCALHOST URL is kept, so the match is case-sensitive. "   " resets both
  // fields. " host " is kept with its spaces, so nothing is trimmed. The last server address, a
  // multi-byte sequence followed by a tab, counts as blank and is reset.
  const Case cases[] = {
      {"http://localhost:8080", "mc", builtin_auth, "mc"},
      {"https://127.0.0.1.nip.io", "mc", builtin_auth, "mc"},
      {"https://localhostly.example", "mc", builtin_auth, "mc"},
      {"https://LOCALHOST:1", "mc", "https://LOCALHOST:1", "mc"},
      {"   ", "   ", builtin_auth, builtin_server},
      {"https://a.example", " host ", "https://a.example", " host "},
      {"https://a.example", "\xE3\x80\x80\t", "https://a.example", builtin_server},
  };
  for (const auto& c : cases) {
    StoreShape store = empty_store();
    store.settings.authUrl = c.auth_url;
    store.settings.serverAddress = c.server_address;
    // memoryMb and lastServer are set to values that the loop below checks are unchanged, so the
    // URL and address repairs reset neither of them as a side effect.
    store.settings.memoryMb = 2048;
    store.lastServer = "";
    repair_store(store);
    EXPECT_EQ(store.settings.authUrl, c.expect_auth_url) << c.auth_url;
    EXPECT_EQ(store.settings.serverAddress, c.expect_server_address) << c.server_address;
    EXPECT_EQ(store.settings.memoryMb, 2048u);
    EXPECT_EQ(store.lastServer, "");
  }
}

TEST(StoreFile, PrettyAndCompactFormsAreExact) {
  StoreShape store = empty_store();
  store.settings.nickname = "Игрок \"1\"";
  store.settings.userTheme = UserTheme{"T", "A", std::nullopt, "#000", "#111", "#222", "#333", "#444",
                                       "#555", "#666", "#777", "#888", "#999", "rgba(1, 2, 3, 0.5)", "#aaa"};
  store.skin = Skin{"classic", std::nullopt};
  // empty_store holds zeros and empty strings rather than the repaired defaults (memoryMb 0). The
  // compact writer puts no spaces between tokens, escapes the nickname's quotes but writes its
  // Cyrillic as raw UTF-8, and writes null for each absent optional (bgId, javaPath, the skin
  // file, auth).
  const std::string compact = write_store_compact(store);
  EXPECT_EQ(compact,
            R"J({"settings":{"nickname":"Игрок \"1\"","authUrl":"","backgroundId":"","scene":"","userTheme":{"name":"T","author":"A","bgId":null,"bg":"#000","panel":"#111","panel2":"#222","line":"#333","line2":"#444","line3":"#555","chip":"#666","chipHover":"#777","accent":"#888","accentHover":"#999","accentSoft":"rgba(1, 2, 3, 0.5)","cyan":"#aaa"},"javaPath":null,"memoryMb":0,"jvmArgs":"","resolutionW":0,"resolutionH":0,"fullscreen":false,"serverAddress":"","autoJoin":false,"closeOnPlay":false},"skin":{"model":"classic","file":null},"backgrounds":[],"lastVersion":"","lastServer":"","auth":null})J");

  test::TempDir dir;
  platform::KeyProtection protection(dir / "key");
  // store_file_text produces the pretty form, indented by two spaces, with a nested object opened
  // on its key's line. It takes the protection because any token is sealed on this path, even
  // though auth is null here.
  const std::string pretty = store_file_text(store, protection);
  EXPECT_TRUE(pretty.starts_with("{\n  \"settings\": {\n    \"nickname\": \"Игрок \\\"1\\\"\",\n")) << pretty;
  EXPECT_NE(pretty.find("    \"userTheme\": {\n      \"name\": \"T\",\n"), std::string::npos);
  EXPECT_NE(pretty.find("      \"cyan\": \"#aaa\"\n    },\n    \"javaPath\": null,"), std::string::npos);
  EXPECT_NE(pretty.find("  \"backgrounds\": [],\n"), std::string::npos);
  // The pretty text ends at the closing brace with no trailing newline.
  EXPECT_TRUE(pretty.ends_with("\n  \"lastServer\": \"\",\n  \"auth\": null\n}")) << pretty;
  // Both forms read back to the same store.
  EXPECT_EQ(read_store(pretty).value(), store);
  // Both forms reading back to an equal store shows that the escaped quotes, raw UTF-8 and nulls
  // all round-trip.
  EXPECT_EQ(read_store(compact).value(), store);
}

// The fixtures fix the exact bytes: after a read, store_file_text must reproduce the pretty file
// and write_store_compact the compact one, so any change in member order, spacing or escaping
// fails here.
TEST(StoreFile, GoldenFilesMatchByteForByte) {
  const std::string pretty = read_text(std::filesystem::path(KV_FIXTURES_DIR) / "store" / "pretty.json");
  const std::string compact = read_text(std::filesystem::path(KV_FIXTURES_DIR) / "store" / "compact.json");
  const StoreShape store = read_store(pretty).value();
  EXPECT_EQ(read_store(compact).value(), store);
  test::TempDir dir;
  platform::KeyProtection protection(dir / "key");
  EXPECT_EQ(store_file_text(store, protection), pretty);
  EXPECT_EQ(write_store_compact(store), compact);
}

// The file starts with the token in the clear; the app still loads it, but save_store must write
// it sealed, so "tok-123" no longer appears in the saved text.
TEST(StoreFile, TheTokenIsNeverWrittenInTheClear) {
  TestApp t;
  write_text(t.data_dir() / "launcher.json", kFullStore);  // an older file with the token in the clear
  App& app = t.ready();
  EXPECT_EQ(app.state().store.copy().auth->token, "tok-123");
  save_store(app, store_path(app), app.state().store.copy());
  const std::string saved = read_text(store_path(app));
  EXPECT_EQ(saved.find("tok-123"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(store_path(app).c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits; 0600 means read and write for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // It loads back as the plain token.
  platform::KeyProtection protection(t.data_dir() / "protection.key");
  // A KeyProtection on the same protection.key in the data folder opens the sealed token again.
  EXPECT_EQ(load_store(store_path(app), protection)->auth->token, "tok-123");

  // Another user's key cannot open it: no account is shown, the rest is kept.
  platform::KeyProtection stranger(t.root() / "other.key");
  (void)stranger.protect("x");
  // One protect call makes the stranger's key exist; with that key the token fails to open, yet
  // load_store still succeeds, with auth dropped and the other members kept.
  auto loaded = load_store(store_path(app), stranger);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->auth);
  EXPECT_EQ(loaded->settings.nickname, "Steve");
}

// A regular file named "blocker" stands where the key's folder would be, so the key cannot be
// created and protect fails; store_file_text then writes auth as null rather than the plain token.
TEST(StoreFile, WithoutAProtectionKeyTheAccountIsNotSavedAtAll) {
  test::TempDir dir;
  write_text(dir / "blocker", "a file where the key's folder should be");
  platform::KeyProtection no_key(dir / "blocker" / "protection.key");
  ASSERT_FALSE(no_key.protect("tok-123").ok());

  const StoreShape store = read_store(kFullStore).value();
  const std::string text = store_file_text(store, no_key);
  EXPECT_EQ(text.find("tok-123"), std::string::npos);
  const StoreShape written = read_store(text).value();
  EXPECT_FALSE(written.auth);
  // Everything else is kept.
  EXPECT_EQ(written.settings, store.settings);
  EXPECT_EQ(written.backgrounds, store.backgrounds);
}

// Protection whose key cannot be had now (a locked or silent keyring): opens nothing, and
// seals only when `seals` is set (a key file took over).
class KeyOutOfReach final : public platform::DataProtection {
 public:
  // protect fails unless seals is set, and then returns "kvp1:new-" followed by the plain text, so
  // the test can see which value was sealed.
  Result<std::string> protect(std::string_view plain) override {
    if (!seals) return make_error("the keyring is unavailable: the keyring stays locked");
    return "kvp1:new-" + std::string(plain);
  }
  // The "kvp1:" prefix matches the token written into the file below, so that token counts as
  // protected, but unprotect fails for every input.
  bool is_protected(std::string_view stored) const override { return stored.starts_with("kvp1:"); }
  Result<std::string> unprotect(std::string_view) override {
    return make_error("the keyring is unavailable: the keyring stays locked");
  }
  bool seals = false;
};

// An account whose token can't be opened this run is not shown, and every save writes it back
// as the file held it, until an account is stored or removed.
TEST(StoreFile, AnAccountThatCannotBeOpenedNowIsKeptAsTheFileHoldsIt) {
  // The plain token is swapped for a value that carries the protected prefix, and as_stored is the
  // auth exactly as the file holds it.
  const std::string sealed_file = replace(kFullStore, "tok-123", "kvp1:c2VhbGVkLWJ5LXRoZS1rZXlyaW5n");
  const AuthState as_stored{"kvp1:c2VhbGVkLWJ5LXRoZS1rZXlyaW5n", "Steve", "u-1"};
  test::TempDir dir;
  write_text(dir / "launcher.json", sealed_file);
  KeyOutOfReach protection;
  StoreShape store = load_store(dir / "launcher.json", protection).value();
  EXPECT_FALSE(store.auth);
  // The account that could not be opened appears nowhere in the compact output either.
  EXPECT_EQ(write_store_compact(store).find("kvp1:"), std::string::npos);

  store.settings.memoryMb = 8192;
  // Even with store.auth empty, store_file_text writes the held account back unchanged next to the
  // edited memoryMb of 8192, so an unrelated edit does not lose the account.
  StoreShape written = read_store(store_file_text(store, protection)).value();
  EXPECT_EQ(written.auth, as_stored);
  EXPECT_EQ(written.settings.memoryMb, 8192u);

  // Signing in while no key can be had: the new account can't be sealed, the old one stays.
  StoreShape signed_in = store;
  replace_account(signed_in, AuthState{"tok-new", "Alex", "u-2"});
  // protect fails for the new account, so the file keeps as_stored rather than dropping auth or
  // writing "tok-new" in the clear.
  EXPECT_EQ(read_store(store_file_text(signed_in, protection)).value().auth, as_stored);
  // With a key to seal it, the new account replaces the old.
  protection.seals = true;
  // Once sealing works, "tok-new" is written as "kvp1:new-tok-new", with the new nick and uuid.
  EXPECT_EQ(read_store(store_file_text(signed_in, protection)).value().auth,
            (AuthState{"kvp1:new-tok-new", "Alex", "u-2"}));
  // Signing out (or a token that no longer validates) removes the held one too.
  replace_account(store, std::nullopt);
  // Clearing the account with std::nullopt also drops the held one, so auth is written as null.
  EXPECT_FALSE(read_store(store_file_text(store, protection)).value().auth);
}

TEST(StoreFile, SavingCreatesTheFolderAndAFailedSaveLeavesTheOldFileWhole) {
  TestApp t;
  App& app = t.ready();
  StoreShape store = app.state().store.copy();
  save_store(app, store_path(app), store);
  const std::string before = read_text(store_path(app));
  ASSERT_FALSE(before.empty());

  // std::filesystem::permissions replaces all bits by default, leaving only owner read; the next
  // save of a changed store must fail, and the old bytes must stay.
  std::filesystem::permissions(store_path(app), std::filesystem::perms::owner_read);
  store.settings.nickname = "changed";
  save_store(app, store_path(app), store);
  EXPECT_EQ(read_text(store_path(app)), before);
  // No temporary file is left behind.
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(t.data_dir()))
    files += entry.path().filename() != "protection.key";
  EXPECT_EQ(files, 1);
}

// One bad value makes the whole file unusable; the first save must not erase it without a trace.
TEST(StoreFile, AnUnusableFileIsKeptAsideBeforeTheFirstSave) {
  // The two unusable forms are extra bytes before the object, and memoryMb written as 4096.0, a
  // number with a fraction part; either one sends the load to the fallback store.
  for (const std::string& unusable : {"\xEF\xBB\xBF" + kFullStore, replace(kFullStore, "6144", "4096.0")}) {
    TestApp t;
    write_text(t.data_dir() / "launcher.json", unusable);
    App& app = t.ready();
    save_store(app, store_path(app), app.state().store.copy());
    // The second save is there to show that only the first save after loading an unusable file
    // keeps a copy; the count below expects exactly one .bak.
    save_store(app, store_path(app), app.state().store.copy());
    // The expected name is exact, so under TestApp the number in it comes out the same on every
    // run.
    const auto backup = t.data_dir() / "launcher.json.1700000000123.bak";
    // The backup holds the unusable file's original bytes, and the newly written file loads with
    // the app's own protection.
    EXPECT_EQ(read_text(backup), unusable);
    EXPECT_TRUE(load_store(store_path(app), *app.services().protection));
    int backups = 0;
    for (auto& entry : std::filesystem::directory_iterator(t.data_dir())) backups += entry.path().extension() == ".bak";
    EXPECT_EQ(backups, 1);
  }
  // A usable file is overwritten without any .bak beside it.
  TestApp t;  // a usable file is simply replaced
  write_text(t.data_dir() / "launcher.json", kFullStore);
  App& app = t.ready();
  save_store(app, store_path(app), app.state().store.copy());
  for (auto& entry : std::filesystem::directory_iterator(t.data_dir())) EXPECT_NE(entry.path().extension(), ".bak");
}

// Startup alone, with no change to the store, must not create launcher.json.
TEST(StoreFile, NothingIsWrittenUntilTheFirstChange) {
  TestApp t;
  t.ready();
  EXPECT_FALSE(std::filesystem::exists(t.data_dir() / "launcher.json"));
}

}  // namespace
}  // namespace kv
