#include "game_files/prepare_version.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "game_files/library_jobs.hpp"
#include "game_files/sha1.hpp"
#include "platform/system_facts.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"
#include "support/zip_writer.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Files = std::map<std::string, std::string>;  // relative path -> content

Files snapshot(const fs::path& root) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = test::read_text(entry.path());
  }
  return files;
}

using test::inode_of;

json::Value artifact(const std::string& url, const std::string& path, const std::string& body) {
  return {{"path", path}, {"sha1", sha1_hex(body)}, {"size", body.size()}, {"url", url}};
}

// Four loopback hosts in the roles of the version-metadata hosts, the asset host and the CDN,
// serving a loader version that inherits from a game version.
class PrepareVersionTest : public ::testing::Test {
 protected:
  PrepareVersionTest() : t(endpoints()) {
    t.ready();
    game = t.root() / "game";
    natives_zip = test::ZipWriter().add_file("lwjgl.dll", "dll bytes").add_file("sub/glfw.dll", "more", 8).build();

    // Libraries: A in both documents (the parent's wins), a macOS-only one, one with natives,
    // the loader's own, and one whose path would leave the libraries folder.
    json::Value parent_libs = json::Value::array();
    parent_libs.push_back({{"name", "a"}, {"downloads", {{"artifact", artifact(serve_file("/files/a-parent.jar", "A from parent"), "com/a/a.jar", "A from parent")}}}});
    parent_libs.push_back({{"name", "mac"},
                           {"rules", {{{"action", "allow"}, {"os", {{"name", "osx"}}}}}},
                           {"downloads", {{"artifact", artifact(cdn.url("/files/mac.jar"), "m/mac.jar", "mac")}}}});
    parent_libs.push_back(
        {{"name", "lwjgl"},
         {"downloads",
          {{"artifact", artifact(serve_file("/files/lwjgl.jar", "lwjgl classes"), "org/lwjgl/lwjgl.jar", "lwjgl classes")},
           {"classifiers",
            {{"natives-macos", artifact(cdn.url("/files/lwjgl-natives-macos.jar"), "org/lwjgl/lwjgl-natives-macos.jar", "x")},
             {std::string(platform::kThisSystem.natives_classifier),
              artifact(serve_file("/files/lwjgl-natives-own.jar", natives_zip), "org/lwjgl/lwjgl-natives-own.jar",
                       natives_zip)}}}}}});
    parent = {{"id", "1.21.9"},
              {"type", "release"},
              {"mainClass", "net.minecraft.client.main.Main"},
              {"assets", "5"},
              {"assetIndex", {{"id", "5"}, {"url", piston.url("/v1/packages/idx/5.json")}}},
              {"downloads", {{"client", {{"sha1", sha1_hex("client jar")}, {"size", 10}, {"url", serve_file("/files/client.jar", "client jar")}}}}},
              {"libraries", parent_libs}};

    json::Value child_libs = json::Value::array();
    child_libs.push_back({{"name", "loader"}, {"downloads", {{"artifact", artifact(serve_file("/files/loader.jar", "loader"), "net/loader/loader.jar", "loader")}}}});
    child_libs.push_back({{"name", "a-again"}, {"downloads", {{"artifact", artifact(cdn.url("/files/a-child.jar"), "com/a/a.jar", "A from child")}}}});
    child_libs.push_back({{"name", "evil"}, {"downloads", {{"artifact", artifact(serve_file("/files/evil.jar", "evil"), "../../evil.jar", "evil")}}}});
    child = {{"id", "neoforge-test"}, {"inheritsFrom", "1.21.9"}, {"mainClass", "loader.Main"}, {"libraries", child_libs}};

    // Two names share one object; a name that would leave the legacy folder still gets its object.
    objects = {{"icons/icon_16x16.png", "icon"}, {"minecraft/sounds/a.ogg", "sound"}, {"pack.mcmeta", "icon"}, {"../escape.txt", "escape"}};
    index = {{"objects", json::Value::object()}};
    for (const auto& [name, body] : objects) {
      const std::string hash = sha1_hex(body);
      index["objects"][name] = {{"hash", hash}, {"size", body.size()}};
      assets.get("/" + hash.substr(0, 2) + "/" + hash, Reply::text(body));
    }
    index["objects"]["broken"] = {{"hash", "../../../x"}, {"size", 1}};

    manifest = {{"versions", json::Value::array({
                                 {{"id", "1.21.9"}, {"url", piston.url("/parent/1.21.9.json")}},
                                 {{"id", "vanilla-x"}, {"url", piston.url("/v/vanilla-x.json")}},
                                 {{"id", "no-url"}}})}};
  }

  Endpoints endpoints() {
    Endpoints e = Endpoints::built_in();
    e.mojang_meta = meta.url();
    e.mojang_piston = piston.url();
    e.assets = assets.url();
    e.cdn = cdn.url();
    return e;
  }

  std::string serve_file(const std::string& path, const std::string& body) {
    cdn.get(path, Reply::text(body));
    return cdn.url(path);
  }

  // Serves the documents as they stand now.
  void publish() {
    meta.get("/mc/game/version_manifest_v2.json", Reply::json(manifest.dump()));
    piston.get("/parent/1.21.9.json", Reply::json(parent.dump(2)));
    cdn.get("/launcher/neoforge-test.json", Reply::json(child.dump(2)));
    meta.get("/v1/packages/idx/5.json", Reply::json(index.dump()));  // reached through the host rewrite
  }

  Result<PreparedVersion> prepare(const std::string& id = "neoforge-test") { return prepare_version(t.app(), game, id); }

  std::size_t request_count() const {
    return meta.requests().size() + piston.requests().size() + assets.requests().size() + cdn.requests().size();
  }

  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& event : t.events.named("game:progress")) {
      std::string stage = json::Value::parse(event.payload)["stage"];
      if (out.empty() || out.back() != stage) out.push_back(stage);
    }
    return out;
  }

  HttpServer meta, piston, assets, cdn;
  test::TestApp t;
  fs::path game;
  std::string natives_zip;
  json::Value parent, child, index, manifest;
  std::vector<std::pair<std::string, std::string>> objects;
};

TEST_F(PrepareVersionTest, PreparesAnInheritingVersionAndASecondRunNeedsNoNetwork) {
  publish();
  auto prepared = prepare();
  ASSERT_TRUE(prepared) << prepared.message();
  EXPECT_EQ(*prepared, prepared_paths(game, "neoforge-test"));
  EXPECT_EQ(prepared->natives_dir, game / "versions/neoforge-test/natives");

  Files files = snapshot(game);
  EXPECT_EQ(files["versions/neoforge-test/neoforge-test.json"], child.dump(2));  // stored as received
  EXPECT_EQ(files["versions/1.21.9/1.21.9.json"], parent.dump(2));
  EXPECT_EQ(files["versions/neoforge-test/neoforge-test.jar"], "client jar");  // the parent's client
  EXPECT_EQ(files["libraries/com/a/a.jar"], "A from parent");
  EXPECT_EQ(files["libraries/net/loader/loader.jar"], "loader");
  EXPECT_EQ(files["libraries/org/lwjgl/lwjgl.jar"], "lwjgl classes");
  EXPECT_EQ(files["versions/neoforge-test/natives/lwjgl-natives-own.jar"], natives_zip);
  EXPECT_EQ(files["versions/neoforge-test/natives/lwjgl.dll"], "dll bytes");
  EXPECT_EQ(files["versions/neoforge-test/natives/sub/glfw.dll"], "more");
  EXPECT_FALSE(files.count("libraries/m/mac.jar"));
  EXPECT_FALSE(fs::exists(t.root() / "evil.jar"));
  EXPECT_EQ(cdn.count("/files/evil.jar") + cdn.count("/files/a-child.jar") + cdn.count("/files/mac.jar") +
                cdn.count("/files/lwjgl-natives-macos.jar"),
            0);

  // The index is kept compact with its members sorted by name.
  EXPECT_EQ(files["assets/indexes/5.json"], nlohmann::json::parse(index.dump()).dump());
  EXPECT_THAT(files["assets/indexes/5.json"], StartsWith(R"({"objects":{"../escape.txt":)"));
  for (const auto& [name, body] : objects) {
    const std::string hash = sha1_hex(body);
    EXPECT_EQ(files["assets/objects/" + hash.substr(0, 2) + "/" + hash], body);
  }
  const fs::path legacy = game / "assets/virtual/legacy";
  EXPECT_EQ(files["assets/virtual/legacy/minecraft/sounds/a.ogg"], "sound");
  EXPECT_EQ(files["assets/virtual/legacy/pack.mcmeta"], "icon");
  const std::string icon_hash = sha1_hex("icon");
  EXPECT_EQ(inode_of(legacy / "icons/icon_16x16.png"), inode_of(game / "assets/objects" / icon_hash.substr(0, 2) / icon_hash));
  EXPECT_FALSE(fs::exists(game / "assets/virtual/escape.txt"));
  EXPECT_EQ(meta.count("/mc/game/version_manifest_v2.json"), 1);  // for the parent only
  EXPECT_EQ(piston.count("/v1/packages/idx/5.json"), 0);
  EXPECT_THAT(stages(), ElementsAre("Клиент", "Библиотеки", "Ресурсы"));
  auto last = json::Value::parse(t.events.named("game:progress").back().payload);
  EXPECT_EQ(last["done"], last["total"]);
  EXPECT_EQ(last["total"], 4 + 5 + 4 + 6);  // "icon" counted once per name, as the index lists it

  const std::size_t requests = request_count();
  const ino_t legacy_inode = inode_of(legacy / "pack.mcmeta");
  auto again = prepare();
  ASSERT_TRUE(again) << again.message();
  EXPECT_EQ(request_count(), requests);
  EXPECT_EQ(snapshot(game), files);  // nothing lost, nothing left behind
  EXPECT_EQ(inode_of(legacy / "pack.mcmeta"), legacy_inode);
}

TEST_F(PrepareVersionTest, RequestedVersionComesThroughTheManifestWithTheHostRewritten) {
  parent["id"] = "vanilla-x";
  meta.get("/v/vanilla-x.json", Reply::json(parent.dump()));
  publish();
  auto prepared = prepare("vanilla-x");
  ASSERT_TRUE(prepared) << prepared.message();
  EXPECT_EQ(piston.requests().size(), 0u);
  EXPECT_EQ(test::read_text(prepared->client_jar), "client jar");

  // The manifest is asked on every call, even with the document on disk.
  meta.get("/mc/game/version_manifest_v2.json", Reply::json(R"({"versions":[]})"));
  auto unlisted = prepare("vanilla-x");
  ASSERT_FALSE(unlisted);
  EXPECT_EQ(unlisted.message(), "версия vanilla-x не найдена в манифесте");
}

TEST_F(PrepareVersionTest, ManifestAndParentErrors) {
  publish();
  auto fails_with = [&](const std::string& id, const std::string& manifest_body) {
    meta.get("/mc/game/version_manifest_v2.json", Reply::json(manifest_body));
    auto prepared = prepare(id);
    return prepared ? std::string("ok") : prepared.message();
  };
  EXPECT_EQ(fails_with("vanilla-x", R"([])"), "bad manifest");
  EXPECT_EQ(fails_with("vanilla-x", R"({"versions":{}})"), "bad manifest");
  EXPECT_EQ(fails_with("vanilla-x", R"({"versions":[{"id":"vanilla-x","url":5}]})"), "нет url версии");
  EXPECT_THAT(fails_with("vanilla-x", "<html>"), StartsWith("JSON error: "));
  EXPECT_EQ(fails_with("neoforge-test", R"({"versions":[{"id":"other","url":"x"}]})"), "нет родительской версии");
  EXPECT_EQ(fails_with("neoforge-test", R"({"versions":[{"id":"1.21.9"}]})"), "нет url");
  EXPECT_FALSE(fs::exists(game / "versions/1.21.9"));

  Endpoints unreachable = endpoints();
  unreachable.mojang_meta = "http://127.0.0.1:1";
  test::TestApp offline(unreachable);
  offline.ready();
  auto prepared = prepare_version(offline.app(), game, "vanilla-x");
  ASSERT_FALSE(prepared);
  EXPECT_THAT(prepared.message(), StartsWith("HTTP error: "));
}

TEST_F(PrepareVersionTest, OnlyAGoodReplyIsStoredAsADocument) {
  publish();
  const fs::path stored = game / "versions/neoforge-test/neoforge-test.json";
  cdn.get("/launcher/neoforge-test.json", Reply::json(child.dump(), 404));
  auto refused = prepare();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "HTTP 404 Not Found for " + cdn.url("/launcher/neoforge-test.json"));
  EXPECT_FALSE(fs::exists(stored));

  cdn.get("/launcher/neoforge-test.json", Reply::text("<html>maintenance</html>"));
  refused = prepare();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "expected value at line 1 column 1");
  EXPECT_FALSE(fs::exists(stored));

  piston.get("/parent/1.21.9.json", Reply::json(R"({"id":"1.21.9","libraries":null})"));
  cdn.get("/launcher/neoforge-test.json", Reply::json(child.dump(2)));
  refused = prepare();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "invalid type: null, expected a sequence at line 1 column 31");
  EXPECT_FALSE(fs::exists(game / "versions/1.21.9/1.21.9.json"));

  piston.get("/parent/1.21.9.json", Reply::json(parent.dump(2)));
  meta.get("/v1/packages/idx/5.json", Reply::json(R"({"objects":{}})", 500));
  refused = prepare();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "HTTP 500 Internal Server Error for " + meta.url("/v1/packages/idx/5.json"));
  meta.get("/v1/packages/idx/5.json", Reply::json(R"({"files":{}})"));
  refused = prepare();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "bad asset index");
  EXPECT_FALSE(fs::exists(game / "assets/indexes/5.json"));

  meta.get("/v1/packages/idx/5.json", Reply::json(index.dump()));
  auto prepared = prepare();
  ASSERT_TRUE(prepared) << prepared.message();
  EXPECT_EQ(test::read_text(stored), child.dump(2));
}

// The loader's installer makes some libraries that its document lists with an empty address or
// none: they are never requested, and one that is missing or damaged is named.
TEST_F(PrepareVersionTest, LibrariesWithoutAnAddressAreCheckedNeverRequested) {
  const std::string made = "made by the installer";
  json::Value empty_address = artifact("", "net/loader/client.jar", made);
  json::Value no_address = artifact("", "net/loader/extra.jar", made);
  no_address.erase("url");
  child["libraries"].push_back({{"name", "client"}, {"downloads", {{"artifact", empty_address}}}});
  child["libraries"].push_back({{"name", "extra"}, {"downloads", {{"artifact", no_address}}}});
  publish();
  const fs::path client = game / "libraries/net/loader/client.jar";
  const fs::path extra = game / "libraries/net/loader/extra.jar";
  const struct {
    const char* name;
    std::optional<std::string> client, extra;  // the files on disk; none: missing
    std::optional<fs::path> named;             // the library the error names; none: success
  } cases[] = {
      {"both missing", std::nullopt, std::nullopt, client},
      {"the second missing", made, std::nullopt, extra},
      {"the first damaged", "damaged", made, client},
      {"both present", made, made, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [path, content] : {std::pair{client, c.client}, std::pair{extra, c.extra}}) {
      fs::remove(path);
      if (content) test::write_text(path, *content);
    }
    auto prepared = prepare();
    if (c.named) {
      ASSERT_FALSE(prepared);
      EXPECT_EQ(prepared.message(), kMissingLocalLibrary + c.named->string());
    } else {
      ASSERT_TRUE(prepared) << prepared.message();
    }
    EXPECT_EQ(test::read_text(client), c.client.value_or(""));
  }
}

TEST_F(PrepareVersionTest, AStoredDocumentThatIsNotOneFailsEveryCall) {
  test::write_text(game / "versions/neoforge-test/neoforge-test.json", "not json");
  for (int call = 0; call < 2; ++call) {
    auto prepared = prepare();
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.message(), "expected ident at line 1 column 2");
  }
  EXPECT_EQ(request_count(), 0u);
}

TEST_F(PrepareVersionTest, OutsideNamesNeverLeaveTheGameFolder) {
  publish();
  for (const char* id : {"../outside", "a/b", "a\\b", "C:x", "..", ""}) {
    auto prepared = prepare(id);
    ASSERT_FALSE(prepared) << id;
    EXPECT_EQ(prepared.message(), std::string("недопустимый идентификатор версии: ") + id);
  }
  child["inheritsFrom"] = "../../outside";
  cdn.get("/launcher/neoforge-test.json", Reply::json(child.dump()));
  auto prepared = prepare();
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.message(), "недопустимый идентификатор версии: ../../outside");

  fs::remove(game / "versions/neoforge-test/neoforge-test.json");
  child["inheritsFrom"] = "1.21.9";
  child["assets"] = "..\\..\\indexes";
  cdn.get("/launcher/neoforge-test.json", Reply::json(child.dump()));
  prepared = prepare();
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.message(), "недопустимый идентификатор индекса ресурсов: ..\\..\\indexes");
  EXPECT_FALSE(fs::exists(t.root() / "outside"));
  EXPECT_FALSE(fs::exists(game / "outside"));
  EXPECT_FALSE(fs::exists(game / "assets/indexes.json"));
}

TEST_F(PrepareVersionTest, LegacyStepNeverTruncatesAFileSharedByLinks) {
  // A former index put "pack.mcmeta" as a hard link to the object "old"; the current index names another object.
  const std::string old_hash = sha1_hex("old");
  const fs::path old_object = game / "assets/objects" / old_hash.substr(0, 2) / old_hash;
  const fs::path legacy = game / "assets/virtual/legacy";
  test::write_text(old_object, "old");
  fs::create_directories(legacy / "minecraft/sounds");
  fs::create_hard_link(old_object, legacy / "pack.mcmeta");
  test::write_text(legacy / "minecraft/sounds/a.ogg", "stale copy");
  publish();

  auto prepared = prepare();
  ASSERT_TRUE(prepared) << prepared.message();
  EXPECT_EQ(test::read_text(old_object), "old");
  EXPECT_EQ(test::read_text(legacy / "pack.mcmeta"), "icon");
  EXPECT_EQ(test::read_text(legacy / "minecraft/sounds/a.ogg"), "sound");
  for (const auto& entry : fs::recursive_directory_iterator(legacy)) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(HasSubstr(".tmp-")));
  }
}

TEST_F(PrepareVersionTest, DocumentsWithoutAssetIndexUseTheBuiltInOne) {
  parent.erase("assets");
  parent.erase("assetIndex");
  piston.get("/v1/packages/de573f83da62843433ec9951c66feec7ed0a60a1/17.json", Reply::json(R"({"objects":{}})"));
  publish();
  child["assets"] = "";
  child["assetIndex"] = {{"url", meta.url("/v1/packages/idx/5.json")}};
  cdn.get("/launcher/neoforge-test.json", Reply::json(child.dump()));
  ASSERT_TRUE(prepare());
  // An empty id falls back to "17" while the document's URL is still used.
  EXPECT_EQ(nlohmann::json::parse(test::read_text(game / "assets/indexes/17.json")), nlohmann::json::parse(index.dump()));

  test::TestApp other(endpoints());
  other.ready();
  const fs::path other_game = t.root() / "other";
  child.erase("assets");
  child.erase("assetIndex");
  cdn.get("/launcher/neoforge-test.json", Reply::json(child.dump()));
  ASSERT_TRUE(prepare_version(other.app(), other_game, "neoforge-test"));
  EXPECT_EQ(test::read_text(other_game / "assets/indexes/17.json"), R"({"objects":{}})");
  EXPECT_EQ(piston.count("/v1/packages/de573f83da62843433ec9951c66feec7ed0a60a1/17.json"), 1);
}

}  // namespace
}  // namespace kv
