/*
 * Tests how background pictures are found, named, categorised and listed, and how the shipped
 * pictures are fetched from a fake CDN when they are missing. The sync fills the resource folder
 * when it can be written. Otherwise it fills the own folder, whose entries are then listed as own.
 * A ".cdnsync" marker holding "1" and a per-picture size and JPEG check decide what is fetched and
 * kept. BackgroundList counts every CDN request, so fetch totals add up across calls in one test.
 */
#include "personalisation/backgrounds.hpp"

#include <gtest/gtest.h>

#include "personalisation/background_sync.hpp"
#include "fixture.hpp"

namespace kv {
namespace {

using test::fake_jpeg;
using test::HttpServer;
using test::read_text;
using test::reply_value;
using test::write_text;

std::vector<std::string> ids(const std::vector<BackgroundEntry>& list) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry.id);
  return out;
}

// Sorted so results do not depend on directory order; with the error_code overload a missing
// folder gives an empty list instead of throwing.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The eight shipped names in byte order, which is the order the listings are expected to return
// them in.
const std::vector<std::string> kSortedBuiltins{"autumn.jpg", "city.jpg",  "forest.jpg", "mountains.jpg",
                                               "space.jpg",  "storm.jpg", "sunrise.jpg", "volcano.jpg"};

// Builds expected ids such as "b:autumn.jpg" from plain file names.
std::vector<std::string> prefixed(std::string_view prefix, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& name : names) out.push_back(std::string(prefix) + name);
  return out;
}

TEST(BackgroundEntries, NamesCategoriesAndOrder) {
  test::TempDir dir;
  for (const char* name : {"b.png", "a.png", "Forest.JPG", "my-best_pic.png", "a..png", "sunset.gif", ".wtest",
                           "volcano.webp", "x.jpeg.txt", "\xFF" "odd.png"})
    write_text(dir / name, "x");
  // A folder with an image extension still counts, as the expected "x.png" shows.
  fs::create_directories(dir / "x.png");
  // Sorting is by bytes, so "Forest.JPG" comes before "a..png", and "a..png" before "a.png"
  // because '.' sorts before 'p'. The invalid byte comes out as U+FFFD (EF BF BD) and sorts last.
  // The gif, ".wtest" and "x.jpeg.txt" are left out.
  EXPECT_EQ(image_names(dir.path()), (std::vector<std::string>{"Forest.JPG", "a..png", "a.png", "b.png",
                                                               "my-best_pic.png", "volcano.webp", "x.png",
                                                               "\xEF\xBF\xBD" "odd.png"}));
  EXPECT_TRUE(image_names(dir / "absent").empty());

  // Own entries take a "u:" id, a display name with '-' and '_' turned into spaces, and the
  // category Свои.
  const BackgroundEntry own = background_entry(dir.path(), "my-best_pic.png", false);
  EXPECT_EQ(own, (BackgroundEntry{"u:my-best_pic.png", "my best pic", (dir / "my-best_pic.png").string(), false, "Свои"}));
  // The category comes from the stem alone and is case-sensitive, so even with the builtin flag
  // set, "Forest" gets Свои while an own "forest.png" gets Природа.
  EXPECT_EQ(background_entry(dir.path(), "Forest.JPG", true).name, "Forest");
  EXPECT_EQ(background_entry(dir.path(), "Forest.JPG", true).category, "Свои");
  EXPECT_EQ(background_entry(dir.path(), "a..png", false).name, "a");
  EXPECT_EQ(background_entry(dir.path(), "forest.png", false).category, "Природа");

  // Only exact stems match, so "City" and "cityscape" fall back to Свои, as does the empty stem.
  const std::pair<const char*, const char*> categories[] = {
      {"forest", "Природа"}, {"sunrise", "Природа"}, {"mountains", "Природа"}, {"autumn", "Природа"},
      {"lake", "Природа"},   {"city", "Город"},      {"ruins", "Город"},      {"space", "Космос"},
      {"storm", "Космос"},   {"aurora", "Космос"},   {"volcano", "Пустоши"},  {"canyon", "Пустоши"},
      {"", "Свои"},          {"City", "Свои"},       {"cityscape", "Свои"},
  };
  for (const auto& [stem, category] : categories) EXPECT_EQ(background_category(stem), category) << stem;
  // Fields are written in the order id, name, file, builtin, category.
  EXPECT_EQ(json::dump_compact(background_entry_to_value(own)),
            R"({"id":"u:my-best_pic.png","name":"my best pic","file":")" + own.file +
                R"(","builtin":false,"category":"Свои"})");
}

class BackgroundList : public test::PersonalisationTest {
 protected:
  void serve_builtins(const test::Reply& reply) {
    // Paths are listed in the order the sync is expected to request them: forest first, volcano
    // last.
    for (const char* name : {"forest.jpg", "sunrise.jpg", "mountains.jpg", "city.jpg", "space.jpg", "storm.jpg",
                             "autumn.jpg", "volcano.jpg"})
      cdn.get(std::string("/img/bg_") + name, reply);
  }
  // Every picture reply is sent as image/jpeg; only the body and status vary between tests.
  static test::Reply picture(std::string body, int status = 200) {
    test::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = "image/jpeg";
    return reply;
  }
  std::vector<BackgroundEntry> list() { return list_backgrounds(t.ready()); }
  int fetches() const { return static_cast<int>(cdn.requests().size()); }
};

TEST_F(BackgroundList, ShippedPicturesAreListedWithoutAnyRequest) {
  ship_builtins();
  write_text(own_backgrounds() / "b.png", "x");
  write_text(own_backgrounds() / "a.png", "x");
  const json::Value reply = reply_value(t.call("backgrounds_list"));
  // Eight builtins followed by two own pictures, each group sorted by name.
  ASSERT_EQ(reply.size(), 10u);
  auto expected = prefixed("b:", kSortedBuiltins);
  expected.push_back("u:a.png");
  expected.push_back("u:b.png");
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(reply[i]["id"], expected[i]);
  EXPECT_EQ(reply[0], json::Value::parse(R"({"id":"b:autumn.jpg","name":"autumn","file":")" +
                                         (resource_backgrounds() / "autumn.jpg").string() +
                                         R"(","builtin":true,"category":"Природа"})"));
  EXPECT_EQ(reply[1]["category"], "Город");
  EXPECT_EQ(reply[4]["category"], "Космос");
  EXPECT_EQ(reply[7]["category"], "Пустоши");
  // A resource folder that already holds pictures triggers no request at all.
  EXPECT_EQ(fetches(), 0);
}

TEST_F(BackgroundList, AnyEntryInTheResourceFolderSuppressesTheSync) {
  write_text(resource_backgrounds() / "readme.txt", "x");
  // A single non-picture entry is enough to skip the sync, and since it is not an image, nothing
  // is listed.
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(fetches(), 0);
}

TEST_F(BackgroundList, EmptyWritableResourceFolderIsFilledOnceFromTheCdn) {
  fs::create_directories(resource_backgrounds());
  serve_builtins(picture(fake_jpeg()));
  EXPECT_EQ(ids(list()), prefixed("b:", kSortedBuiltins));
  // One request per builtin, made in the order serve_builtins lists them.
  ASSERT_EQ(fetches(), 8);
  const auto seen = cdn.requests();
  EXPECT_EQ(seen[0].path, "/img/bg_forest.jpg");
  EXPECT_EQ(seen[7].path, "/img/bg_volcano.jpg");
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_FALSE(seen[0].header("User-Agent").has_value());
  EXPECT_EQ(read_text(resource_backgrounds() / ".cdnsync"), "1");
  EXPECT_EQ(read_text(resource_backgrounds() / "city.jpg"), fake_jpeg());
  // Whatever ".wtest" is used for during the pass, it is gone afterwards.
  EXPECT_FALSE(fs::exists(resource_backgrounds() / ".wtest"));

  EXPECT_EQ(ids(list()).size(), 8u);
  // With the marker in place and all eight pictures present, the second listing adds no request.
  EXPECT_EQ(fetches(), 8);
}

TEST_F(BackgroundList, MissingResourceFolderWithoutCdnGetsOnlyTheMarker) {
  EXPECT_TRUE(list().empty());  // every picture answers 404 "not found"
  EXPECT_EQ(fetches(), 8);
  // When all eight fetches fail, only the marker is written, and it stops the second call from
  // fetching again.
  EXPECT_EQ(folder_names(resource_backgrounds()), std::vector<std::string>{".cdnsync"});
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(fetches(), 8);
}

TEST_F(BackgroundList, OnlyLargeEnoughJpegBodiesAreKept) {
  fs::create_directories(resource_backgrounds());
  serve_builtins(picture(fake_jpeg()));
  // A kept body must be larger than 5000 bytes; exactly 5000 is rejected.
  cdn.get("/img/bg_forest.jpg", picture(fake_jpeg(5000)));         // not larger than 5000 bytes
  cdn.get("/img/bg_sunrise.jpg", picture(std::string(6000, 'p')));  // not a JPEG stream
  // A 404 body that passes the checks is still stored, so space.jpg is listed.
  cdn.get("/img/bg_space.jpg", picture(fake_jpeg(5001), 404));     // the status is not looked at
  auto cut = picture(fake_jpeg(200000));
  // A transfer that breaks off at 100000 of its 200000 bytes is not stored.
  cut.cut_after = 100000;  // a transfer that breaks off
  cdn.get("/img/bg_storm.jpg", cut);
  EXPECT_EQ(ids(list()), prefixed("b:", {"autumn.jpg", "city.jpg", "mountains.jpg", "space.jpg", "volcano.jpg"}));
  EXPECT_EQ(folder_names(resource_backgrounds()),
            (std::vector<std::string>{".cdnsync", "autumn.jpg", "city.jpg", "mountains.jpg", "space.jpg", "volcano.jpg"}));
}

// An endless picture is cut off at the bound, never held or stored whole.
TEST_F(BackgroundList, PicturesLongerThanTheBoundAreNotKept) {
  fs::create_directories(resource_backgrounds());
  serve_builtins(picture(fake_jpeg()));
  auto endless = picture(fake_jpeg(100000));
  endless.endless = true;
  // The extra 8 MiB lets the fake server eventually stop, so a read with no bound would see a
  // whole picture and the test would catch it.
  endless.endless_cap = kLargestPictureBytes + (8 << 20);  // ends an unbounded read as a whole picture
  cdn.get("/img/bg_city.jpg", endless);
  EXPECT_EQ(ids(list()), prefixed("b:", {"autumn.jpg", "forest.jpg", "mountains.jpg", "space.jpg", "storm.jpg",
                                         "sunrise.jpg", "volcano.jpg"}));
  EXPECT_FALSE(fs::exists(resource_backgrounds() / "city.jpg"));
}

class UnwritableResources : public BackgroundList {
 protected:
  // A file where the resource folder should be: its "backgrounds" can never be created.
  void SetUp() override { write_text(t.root() / "resources", "not a folder"); }
};

TEST_F(UnwritableResources, BuiltinsGoToTheOwnFolderAndAreListedAsOwn) {
  serve_builtins(picture(fake_jpeg()));
  write_text(own_backgrounds() / "mine.png", "x");
  const auto first = list();
  auto expected = prefixed("u:", kSortedBuiltins);
  // "mine.png" sorts between forest.jpg and mountains.jpg, so it lands at index 3 among the
  // fetched builtins.
  expected.insert(expected.begin() + 3, "u:mine.png");
  EXPECT_EQ(ids(first), expected);
  // Pictures fetched into the own folder are not builtin but keep the category of their stem.
  EXPECT_FALSE(first[0].builtin);
  EXPECT_EQ(first[0].category, "Природа");
  EXPECT_EQ(read_text(own_backgrounds() / ".cdnsync"), "1");
  EXPECT_EQ(fetches(), 8);
  list();
  EXPECT_EQ(fetches(), 8);  // all eight present: no pass, no marker rewrite needed

  // A picture of exactly 5000 bytes counts as missing and is fetched again.
  write_text(own_backgrounds() / "storm.jpg", fake_jpeg(5000));
  list();
  // Only the undersized storm.jpg is fetched again, which adds one request.
  EXPECT_EQ(fetches(), 9);
  EXPECT_EQ(cdn.requests().back().path, "/img/bg_storm.jpg");
  EXPECT_EQ(read_text(own_backgrounds() / "storm.jpg"), fake_jpeg());
}

TEST_F(UnwritableResources, EveryCallTriesAgainWhileBuiltinsAreMissing) {
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(fetches(), 8);
  // With every fetch failing and the marker removed, the next call fetches all eight again and
  // then rewrites the marker.
  fs::remove(own_backgrounds() / ".cdnsync");
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(fetches(), 16);
  EXPECT_EQ(read_text(own_backgrounds() / ".cdnsync"), "1");
}

TEST(BackgroundSync, SyncFolderChoice) {
  test::TempDir dir;
  EXPECT_EQ(choose_sync_folder(dir / "res" / "backgrounds", dir / "own"), dir / "res" / "backgrounds");
  // The resource folder is created empty, and the own folder is left uncreated when it is not
  // needed.
  EXPECT_TRUE(fs::is_empty(dir / "res" / "backgrounds"));
  EXPECT_FALSE(fs::exists(dir / "own"));
  write_text(dir / "file", "x");
  // When a file blocks the resource path, the own folder is chosen and created.
  EXPECT_EQ(choose_sync_folder(dir / "file" / "backgrounds", dir / "own"), dir / "own");
  EXPECT_TRUE(fs::is_directory(dir / "own"));
}

TEST(ShippedResources, DefaultSkinAndBuiltinPicturesAreUsable) {
  const fs::path resources = fs::path(KV_FIXTURES_DIR) / ".." / ".." / "resources";
  const std::string skin = read_text(resources / "skins" / "default.png");
  ASSERT_GE(skin.size(), 24u);
  // The eight-byte PNG signature.
  EXPECT_EQ(skin.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Bytes 16 to 23 are the IHDR width and height as big-endian 32-bit values.
  EXPECT_EQ(skin.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8));  // 64 x 64
  for (std::string_view name : kBuiltinBackgrounds) {
    const std::string picture = read_text(resources / "backgrounds" / std::string(name));
    // Every shipped picture must pass the same check that downloaded pictures go through.
    EXPECT_TRUE(is_usable_picture(picture)) << name;
  }
}

}  // namespace
}  // namespace kv
