/*
 * Runs sync_modpack against a loopback CDN that publishes a mods list and a config list and serves
 * files by path, then checks which files are fetched, kept or removed, the step's status text and
 * its progress records. Each test publishes its lists and bodies first, then calls sync(), which
 * runs the step on the fixture's job. paths comes from modpack_paths for the same game folder and
 * version, so its mods, config and instance folders are the ones the step writes.
 */
#include "launch/modpack_sync.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "game_files/sha1.hpp"
#include "launch/launch_steps.hpp"
#include "step_fixture.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// A CDN with a mods list and a configuration list; files are served as asked.
class ModpackSyncTest : public test::StepTest {
 protected:
  ModpackSyncTest() : paths(modpack_paths(game, kLaunchVersionId)) {}

  void publish_mods(const json::Value& list) { cdn.get("/modpack/mods.json", Reply::json(list.dump())); }
  void publish_configs(const json::Value& list) { cdn.get("/modpack/configs.json", Reply::json(list.dump())); }
  void serve_mod(const std::string& name, const std::string& body) { cdn.get("/modpack/mods/" + name, Reply::text(body)); }
  void serve_config(const std::string& path, const std::string& body) {
    cdn.get("/modpack/config/" + path, Reply::text(body));
  }

  Status sync() { return sync_modpack(job()); }

  // The file names of a folder.
  std::vector<std::string> names_in(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }

  ModpackPaths paths;
};

TEST_F(ModpackSyncTest, OnlyMissingModsAndModsOfAnotherSizeAreFetched) {
  // a.jar has a size of 10; the present "A old 10 b" is also 10 bytes, so it is kept unfetched
  // even though its content differs, while b.jar has no size and is missing, so it is fetched.
  publish_mods({{"files", {"a.jar", "b.jar"}}, {"sizes", {{"a.jar", 10}}}});
  serve_mod("a.jar", "A new, 10b");
  serve_mod("b.jar", "B");
  test::write_text(paths.mods / "a.jar", "A old 10 b");

  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(cdn.count("/modpack/mods/a.jar"), 0);
  EXPECT_EQ(test::read_text(paths.mods / "b.jar"), "B");

  // Now 9 bytes against the listed 10, so a.jar is fetched again.
  test::write_text(paths.mods / "a.jar", "A 9 bytes");
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(test::read_text(paths.mods / "a.jar"), "A new, 10b");
  EXPECT_EQ(cdn.count("/modpack/mods/b.jar"), 1);  // present and without a size: never fetched again
  EXPECT_TRUE(fs::is_directory(paths.config));
  // The step's first record counts the step itself.
  EXPECT_EQ(progress().front(), "Модпак 0/1");
  EXPECT_THAT(progress(), ::testing::Contains("Моды 1/1"));
}

// Every listed mod without a size is a job of the batch, present or not, so the "Моды" count
// covers the whole list; the downloader skips the present ones unfetched and unhashed.
TEST_F(ModpackSyncTest, ModsWithoutASizeCountInTheTotalAndPresentOnesAreSkipped) {
  struct Case {
    std::vector<std::string> present, missing;
    std::string last_of_batch;
  };
  // The batch's total is present plus missing: two, then three.
  const Case cases[] = {
      {{"a.jar", "b.jar"}, {}, "Моды 2/2"},
      {{"a.jar", "b.jar"}, {"c.jar"}, "Моды 3/3"},
  };
  for (const Case& c : cases) {
    fs::remove_all(paths.mods);
    json::Value files = json::Value::array();
    json::Value hashes = json::Value::object();
    for (const std::string& name : c.present) {
      test::write_text(paths.mods / name, "present " + name);
      files.push_back(name);
      // These hashes differ from the content; the present files survive, which shows they were not
      // hashed.
      hashes[name] = sha1_hex("another " + name);  // never compared with a present file
    }
    for (const std::string& name : c.missing) {
      serve_mod(name, "fetched " + name);
      files.push_back(name);
    }
    publish_mods({{"files", files}, {"hashes", hashes}});

    const Status status = sync();
    ASSERT_TRUE(status.ok()) << status.message();
    for (const std::string& name : c.present) {
      EXPECT_EQ(cdn.count("/modpack/mods/" + name), 0) << name;
      EXPECT_EQ(test::read_text(paths.mods / name), "present " + name);
    }
    for (const std::string& name : c.missing) EXPECT_EQ(test::read_text(paths.mods / name), "fetched " + name);
    // The batch's own last record, then the step's.
    const std::vector<std::string> records = progress();
    ASSERT_GE(records.size(), 2u);
    EXPECT_THAT(std::vector(records.end() - 2, records.end()), ElementsAre(c.last_of_batch, "Моды 1/1"));
  }
}

TEST_F(ModpackSyncTest, PlainArrayIsAListOnlyWhenEveryElementIsAName) {
  // A bare array of names is read as the files list.
  publish_mods(json::Value::array({"a.jar"}));
  serve_mod("a.jar", "A");
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(test::read_text(paths.mods / "a.jar"), "A");

  test::write_text(paths.mods / "old.jar", "old");
  // One element is not a name, so the whole list is rejected: c.jar is not fetched and old.jar is
  // not removed.
  publish_mods(json::Value::array({"c.jar", 5}));
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(cdn.count("/modpack/mods/c.jar"), 0);
  EXPECT_THAT(names_in(paths.mods), UnorderedElementsAre("a.jar", "old.jar"));
}

TEST_F(ModpackSyncTest, OnlyUnlistedJarFilesAreRemoved) {
  publish_mods({{"files", {"a.jar"}}});
  // Only lowercase ".jar" files that are not listed go; "OLD.JAR", notes.txt and a folder named
  // folder.jar stay.
  for (const char* name : {"a.jar", "old.jar", "OLD.JAR", "notes.txt"}) test::write_text(paths.mods / name, name);
  fs::create_directories(paths.mods / "folder.jar");
  ASSERT_TRUE(sync().ok());
  EXPECT_THAT(names_in(paths.mods), UnorderedElementsAre("a.jar", "OLD.JAR", "notes.txt", "folder.jar"));
}

TEST_F(ModpackSyncTest, EmptyListRemovesNothing) {
  // An empty list is not taken as "remove every jar".
  publish_mods({{"files", json::Value::array()}});
  test::write_text(paths.mods / "mine.jar", "mine");
  ASSERT_TRUE(sync().ok());
  EXPECT_THAT(names_in(paths.mods), ElementsAre("mine.jar"));
}

TEST_F(ModpackSyncTest, UnavailableModsListLeavesEverythingAndGoesOn) {
  // A 503 with HTML fails as a JSON error: the step reports it on stderr, still succeeds, and
  // fetches no config list.
  cdn.get("/modpack/mods.json", Reply::text("<html>down</html>", 503));
  publish_configs({{"paths", {"a.toml"}}});
  test::write_text(paths.mods / "stale.jar", "stale");

  ::testing::internal::CaptureStderr();
  auto status = sync();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status.ok());
  EXPECT_THAT(err, ::testing::StartsWith("modpack list unavailable: JSON error: "));
  EXPECT_EQ(cdn.count("/modpack/configs.json"), 0);
  EXPECT_THAT(names_in(paths.mods), ElementsAre("stale.jar"));
  EXPECT_EQ(progress().back(), "Моды 1/1");
}

TEST_F(ModpackSyncTest, UnsafeModNamesAreSkipped) {
  // Parent steps, absolute paths, a drive path and an empty name are all skipped; only ok.jar is
  // fetched.
  publish_mods({{"files", {"../escape.jar", "/abs.jar", "C:\\x.jar", "", "sub/../../up.jar", "ok.jar"}}});
  serve_mod("ok.jar", "ok");
  ASSERT_TRUE(sync().ok());
  EXPECT_THAT(names_in(paths.mods), ElementsAre("ok.jar"));
  EXPECT_FALSE(fs::exists(paths.instance / "escape.jar"));
  // Skipped names never reach the CDN.
  for (const auto& request : cdn.requests()) EXPECT_THAT(request.path, Not(HasSubstr(".."))) << request.path;
}

// Only relative paths inside the config folder are fetched, with their folders made.
TEST_F(ModpackSyncTest, ConfigPathsLeavingTheFolderAreSkipped) {
  publish_mods({{"files", json::Value::array()}});
  // Any "..", even inside a name like "a..b", a leading slash or backslash, a drive letter, an
  // empty path and a non-text entry are skipped.
  publish_configs({{"paths", {"../escape.toml", "a..b.toml", "/abs.toml", "\\root.toml", "C:/drive.toml", "C:rel.toml", "",
                              "sub/deep/x.toml", "ok.toml", 7}}});
  serve_config("sub/deep/x.toml", "x");
  serve_config("ok.toml", "ok");
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(test::read_text(paths.config / "sub" / "deep" / "x.toml"), "x");
  EXPECT_THAT(names_in(paths.config), UnorderedElementsAre("sub", "ok.toml"));
  // Nothing is written into the instance folder besides mods and config.
  EXPECT_THAT(names_in(paths.instance), UnorderedElementsAre("mods", "config"));
}

TEST_F(ModpackSyncTest, ConfigWithHashIsFetchedAgainWhenItsContentDiffers) {
  publish_mods({{"files", json::Value::array()}});
  // a.toml has a hash and different local content, so it is fetched again; b.toml has none and,
  // being present, is kept as the player left it.
  publish_configs({{"paths", {"a.toml", "b.toml"}}, {"hashes", {{"a.toml", sha1_hex("new")}}}});
  serve_config("a.toml", "new");
  serve_config("b.toml", "b from cdn");
  test::write_text(paths.config / "a.toml", "old");
  test::write_text(paths.config / "b.toml", "b of the player");

  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(test::read_text(paths.config / "a.toml"), "new");
  EXPECT_EQ(test::read_text(paths.config / "b.toml"), "b of the player");
  // The second sync finds a.toml matching its hash, so the count stays at one.
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(cdn.count("/modpack/config/a.toml"), 1);
}

// A hash that is not a text, or not in lower case, matches no file: the download is refused.
TEST_F(ModpackSyncTest, ConfigHashThatMatchesNothingFailsTheStep) {
  publish_mods({{"files", json::Value::array()}});
  std::string upper = sha1_hex("c");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // For configs an uppercase hash is not accepted, unlike for mods below.
  publish_configs({{"paths", {"c.toml"}}, {"hashes", {{"c.toml", upper}}}});
  serve_config("c.toml", "c");
  auto status = sync();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "checksum mismatch: " + cdn.url("/modpack/config/c.toml"));

  // A number as hash fails the same way, and no file is left behind.
  publish_configs({{"paths", {"c.toml"}}, {"hashes", {{"c.toml", 5}}}});
  EXPECT_EQ(sync().message(), "checksum mismatch: " + cdn.url("/modpack/config/c.toml"));
  EXPECT_FALSE(fs::exists(paths.config / "c.toml"));
}

TEST_F(ModpackSyncTest, ModWithHashIsCheckedAfterDownload) {
  // The listed size of 5 matches "wrong", but the file is missing, so it is fetched and then fails
  // the hash check.
  publish_mods({{"files", {"a.jar"}}, {"sizes", {{"a.jar", 5}}}, {"hashes", {{"a.jar", sha1_hex("right")}}}});
  serve_mod("a.jar", "wrong");
  auto status = sync();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "checksum mismatch: " + cdn.url("/modpack/mods/a.jar"));
  EXPECT_FALSE(fs::exists(paths.mods / "a.jar"));

  serve_mod("a.jar", "right");
  ASSERT_TRUE(sync().ok());
  EXPECT_EQ(test::read_text(paths.mods / "a.jar"), "right");
}

// Only a value of 40 hexadecimal digits is a hash, in either case; anything else is no check.
TEST_F(ModpackSyncTest, ModHashesInCapitalsMatchAndUnreadableOnesAreIgnored) {
  std::string upper = sha1_hex("a");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  publish_mods({{"files", {"a.jar", "b.jar", "c.jar", "d.jar"}},
                {"hashes", {{"a.jar", upper}, {"b.jar", "sha1:" + sha1_hex("b")}, {"c.jar", ""}, {"d.jar", 7}}}});
  for (const char* name : {"a", "b", "c", "d"}) serve_mod(std::string(name) + ".jar", name);
  const Status status = sync();
  ASSERT_TRUE(status.ok()) << status.message();
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(test::read_text(paths.mods / (std::string(name) + ".jar")), name);
}

// Exactly 40 hexadecimal digits are a hash, whatever their case, and then the content must match
// it; a value one digit longer or shorter is unreadable and checks nothing.
TEST_F(ModpackSyncTest, ModHashIsUsedOnlyWithExactlyFortyDigitsAndComparedWithoutCase) {
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  struct Case {
    std::string name;
    std::string hash;
    bool checked;  // a mismatch fails the step
  };
  const Case cases[] = {
      {"forty-one.jar", sha1_hex("right") + "0", false},
      {"forty-one-capitals.jar", upper(sha1_hex("right") + "a"), false},
      {"thirty-nine.jar", sha1_hex("right").substr(1), false},
      {"capitals.jar", upper(sha1_hex("right")), true},
      {"mixed-case.jar", upper(sha1_hex("right").substr(0, 20)) + sha1_hex("right").substr(20), true},
  };
  for (const Case& c : cases) {
    publish_mods({{"files", {c.name}}, {"hashes", {{c.name, c.hash}}}});
    serve_mod(c.name, "wrong");
    const Status status = sync();
    if (c.checked) {
      ASSERT_FALSE(status.ok()) << c.name;
      EXPECT_EQ(status.message(), "checksum mismatch: " + cdn.url("/modpack/mods/" + c.name));
      EXPECT_FALSE(fs::exists(paths.mods / c.name)) << c.name;
    } else {
      ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
      EXPECT_EQ(test::read_text(paths.mods / c.name), "wrong");
    }
  }
}

TEST_F(ModpackSyncTest, FailedModDownloadGivesTheDownloaderText) {
  publish_mods({{"files", {"gone.jar"}}});
  auto status = sync();
  ASSERT_FALSE(status.ok());
  // The downloader's own text, with the full URL, becomes the step's message.
  EXPECT_EQ(status.message(), "HTTP 404 Not Found for " + cdn.url("/modpack/mods/gone.jar"));
}

// Names reach the CDN with every path segment percent-encoded.
TEST_F(ModpackSyncTest, FileUrlsEncodeEachSegment) {
  std::mutex mutex;
  std::vector<std::string> targets;
  auto record = [&](const httplib::Request& request) {
    // The lock suggests handlers may run at once, so the shared list is guarded.
    std::lock_guard lock(mutex);
    targets.push_back(request.target);
    return Reply::text("x");
  };
  publish_mods({{"files", {"my mod+1 [x].jar", "Ünï?.jar"}}});
  publish_configs({{"paths", {"sub dir/a#b.toml"}}});
  cdn.get("/modpack/mods/my mod+1 [x].jar", record);
  cdn.get("/modpack/mods/Ünï?.jar", record);
  cdn.get("/modpack/config/sub dir/a#b.toml", record);
  ASSERT_TRUE(sync().ok());
  // Space, '+', brackets, '?', '#' and the UTF-8 bytes of non-ASCII letters are encoded; the '/'
  // between segments stays.
  EXPECT_THAT(targets, UnorderedElementsAre("/modpack/mods/my%20mod%2B1%20%5Bx%5D.jar", "/modpack/mods/%C3%9Cn%C3%AF%3F.jar",
                                            "/modpack/config/sub%20dir/a%23b.toml"));
  EXPECT_TRUE(fs::exists(paths.mods / "my mod+1 [x].jar"));
  EXPECT_TRUE(fs::exists(paths.config / "sub dir" / "a#b.toml"));
}

TEST_F(ModpackSyncTest, UnavailableConfigListIsNoFailure) {
  publish_mods({{"files", json::Value::array()}});
  // No config list is published, and that is still a success.
  EXPECT_TRUE(sync().ok());
}

TEST_F(ModpackSyncTest, InstanceFolderThatCannotBeMadeFailsWithTheSystemText) {
  // A file where the instances folder should be makes folder creation fail before the mods list is
  // fetched.
  test::write_text(game / "instances", "a file");
  auto status = sync();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), std::make_error_code(std::errc::not_a_directory).message());
  EXPECT_EQ(cdn.count("/modpack/mods.json"), 0);
}

}  // namespace
}  // namespace kv
