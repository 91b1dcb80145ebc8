/*
 * Drives the background commands through a test application. backgrounds_add copies a picture
 * chosen in a faked open dialog into the own folder. backgrounds_remove deletes own entries and
 * replies with the list that remains. bg_read_file turns a picture into a data URL or null. Each
 * test ships the eight built-in pictures before the app is made ready, so every listing holds
 * those eight ahead of the own pictures. The fake clock moves only through advance_clock, and its
 * milliseconds make the prefix of every stored name.
 */
#include "personalisation/own_backgrounds.hpp"

#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "core/store_file.hpp"
#include "personalisation/background_sync.hpp"
#include "fixture.hpp"

namespace kv {
namespace {

using test::read_text;
using test::reply_text;
using test::reply_value;
using test::write_text;

// Shared setup for the background commands; the built-ins must be written before t.ready() so the
// app sees them when it starts.
class OwnBackgrounds : public test::PersonalisationTest {
 protected:
  void SetUp() override {
    ship_builtins();
    t.ready();
  }
  // Writes a picture outside both background folders, under root/picked, for the dialog to hand
  // back; the default bytes are not a real image.
  fs::path picked(const std::string& name, const std::string& bytes = "picture") {
    const fs::path path = t.root() / "picked" / name;
    write_text(path, bytes);
    return path;
  }
  // Builds the {"path": ...} argument object that bg_read_file expects.
  std::string path_arg(const fs::path& path) {
    return json::dump_compact(json::Value{{"path", path.string()}});
  }
};

TEST_F(OwnBackgrounds, AddCopiesThePictureUnderATimedPortableName) {
  t.dialogs.answer_path(picked("My Photo (1).jpg", "jpeg bytes"));
  const json::Value entry = reply_value(t.call("backgrounds_add"));
  // Stored names are the clock's milliseconds, a dash, then the portable form of the chosen name.
  // Here the blank and the brackets each become "_".
  const std::string name = "1700000000123-My_Photo__1_.jpg";
  // The display name is the stored name with the dash, underscores and extension turned back into
  // blanks, and own pictures carry the Cyrillic category.
  EXPECT_EQ(entry, json::Value::parse(R"({"id":"u:)" + name + R"(","name":"1700000000123 My Photo  1 ","file":")" +
                                      (own_backgrounds() / name).string() + R"(","builtin":false,"category":"Свои"})"));
  EXPECT_EQ(read_text(own_backgrounds() / name), "jpeg bytes");
  // Exactly one open dialog must be shown, filtered to png, jpg, jpeg and webp.
  ASSERT_EQ(t.dialogs.asked.size(), 1u);
  EXPECT_EQ(t.dialogs.asked[0].kind, "open");
  EXPECT_EQ(t.dialogs.asked[0].filters[0].name, "Изображения");
  EXPECT_EQ(t.dialogs.asked[0].filters[0].extensions, (std::vector<std::string>{"png", "jpg", "jpeg", "webp"}));

  // The same picture again is a second copy; a Cyrillic name keeps its letters.
  advance_clock(1);
  // One millisecond later the same picture gets 1700000000124 as its prefix, so a second copy
  // never overwrites the first.
  t.dialogs.answer_path(picked("My Photo (1).jpg"));
  EXPECT_EQ(reply_value(t.call("backgrounds_add"))["id"], "u:1700000000124-My_Photo__1_.jpg");
  t.dialogs.answer_path(picked("Ёлка.png"));
  EXPECT_EQ(reply_value(t.call("backgrounds_add"))["id"], "u:1700000000124-Ёлка.png");
  // Adding a background copies a file but records nothing in the store's background list.
  EXPECT_EQ(t.app().state().store.copy().backgrounds.size(), 0u);
}

// With the time in front, a picture name of 240 bytes makes a stored name of 254: it still fits.
TEST_F(OwnBackgrounds, AddTakesTheLongestNamesThatFit) {
  // 236 letters plus ".png" is 240 bytes; with the 14-byte prefix "1700000000123-" the stored name
  // is 254 bytes.
  const std::string chosen = std::string(236, 'p') + ".png";
  t.dialogs.answer_path(picked(chosen));
  EXPECT_EQ(reply_value(t.call("backgrounds_add"))["id"], "u:1700000000123-" + chosen);
  EXPECT_EQ(read_text(own_backgrounds() / ("1700000000123-" + chosen)), "picture");
}

// A cancelled dialog and a non-local answer both leave the own folder uncreated; only a real path
// creates it.
TEST_F(OwnBackgrounds, AddRepliesNullWhenNothingUsableWasCopied) {
  t.dialogs.answer_cancel();
  EXPECT_EQ(reply_text(t.call("backgrounds_add")), "ok null");
  t.dialogs.answer_not_local();
  EXPECT_EQ(reply_text(t.call("backgrounds_add")), "ok null");
  EXPECT_FALSE(fs::exists(own_backgrounds()));

  t.dialogs.answer_path(t.root() / "picked" / "absent.png");
  EXPECT_EQ(reply_text(t.call("backgrounds_add")), "ok null");
  EXPECT_TRUE(fs::is_empty(own_backgrounds()));  // no partial copy left behind

  // A GIF is copied but not accepted as a background, so the reply is null while the copy stays on
  // disk.
  t.dialogs.answer_path(picked("anim.gif"));
  EXPECT_EQ(reply_text(t.call("backgrounds_add")), "ok null");
  EXPECT_TRUE(fs::exists(own_backgrounds() / "1700000000123-anim.gif"));
}

// Sets up a real file, a folder with a picture name, and a link to a file outside the own folder,
// so each remove below must be refused case by case.
TEST_F(OwnBackgrounds, RemoveDeletesOnlyOwnPicturesInsideTheOwnFolder) {
  write_text(own_backgrounds() / "a.png", "a");
  write_text(own_backgrounds() / "b.png", "b");
  fs::create_directories(own_backgrounds() / "dir.png");
  write_text(t.data_dir() / "outside.png", "keep");
  fs::create_symlink(t.data_dir() / "outside.png", own_backgrounds() / "link.png");

  const json::Value after = reply_value(t.call("backgrounds_remove", R"({"id":"u:a.png"})"));
  EXPECT_FALSE(fs::exists(own_backgrounds() / "a.png"));
  // The listing after removing a.png still holds 11 entries, with b.png first after the eight
  // built-ins.
  ASSERT_EQ(after.size(), 11u);
  EXPECT_EQ(after[8]["id"], "u:b.png");

  // None of these ids removes anything, so the count stays at 11: a built-in id, a link leading
  // outside, a folder, a path escaping the folder, and a missing file.
  for (const char* id : {"b:city.jpg", "u:link.png", "u:dir.png", "u:../outside.png", "u:nothing.png"})
    EXPECT_EQ(reply_value(t.call("backgrounds_remove", json::dump_compact(json::Value{{"id", id}}))).size(), 11u) << id;
  EXPECT_TRUE(fs::exists(resource_backgrounds() / "city.jpg"));
  EXPECT_EQ(read_text(t.data_dir() / "outside.png"), "keep");
  EXPECT_TRUE(fs::is_directory(own_backgrounds() / "dir.png"));
  // An argument object without "id" is rejected before any removal, with the command and the key
  // named.
  EXPECT_EQ(reply_text(t.call("backgrounds_remove", "{}")),
            R"(rejected "invalid args `id` for command `backgrounds_remove`: command backgrounds_remove missing required key id")");
}

// A listed link goes itself; the picture it points to stays, and stays listed.
TEST_F(OwnBackgrounds, RemovingALinkRemovesTheLinkNotItsPicture) {
  write_text(own_backgrounds() / "b.png", "b");
  fs::create_symlink(own_backgrounds() / "b.png", own_backgrounds() / "a-link.png");
  const json::Value after = reply_value(t.call("backgrounds_remove", R"({"id":"u:a-link.png"})"));
  // symlink_status looks at the link itself, so this proves the link is gone even though its
  // target still exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(own_backgrounds() / "a-link.png")));
  EXPECT_EQ(read_text(own_backgrounds() / "b.png"), "b");
  // Eight built-ins plus b.png, which stays listed.
  ASSERT_EQ(after.size(), 9u);
  EXPECT_EQ(after[8]["id"], "u:b.png");
}

TEST_F(OwnBackgrounds, ReadFileServesOnlyPicturesOfTheTwoFolders) {
  write_text(own_backgrounds() / "p.JPEG", "jj");
  write_text(own_backgrounds() / "p.webp", "ww");
  write_text(own_backgrounds() / "p.png", "pp");
  // Each extension maps to its media type in any case. "jj" encodes to "amo=", "ww" to "d3c=" and
  // "pp" to "cHA=".
  const std::pair<fs::path, std::string> served[] = {
      {resource_backgrounds() / "city.jpg", "data:image/jpeg;base64," + base64_encode(test::fake_jpeg())},
      {own_backgrounds() / "p.JPEG", "data:image/jpeg;base64,amo="},
      {own_backgrounds() / "p.webp", "data:image/webp;base64,d3c="},
      {own_backgrounds() / "p.png", "data:image/png;base64,cHA="},
  };
  for (const auto& [path, url] : served)
    EXPECT_EQ(reply_text(t.call("bg_read_file", path_arg(path))), "ok \"" + url + "\"") << path;

  // A link inside the own folder that points at the store file must not serve the store's
  // contents.
  fs::create_symlink(store_path(t.app()), own_backgrounds() / "store.png");
  // Refused in turn: a file outside both folders, a ".." escape, a link leading out, a missing
  // file, the folder itself, a folder whose name only begins like the resource folder, and a
  // relative path.
  const fs::path refused[] = {
      store_path(t.app()),
      own_backgrounds() / ".." / "launcher.json",
      own_backgrounds() / "store.png",
      own_backgrounds() / "absent.png",
      own_backgrounds(),
      t.root() / "resources" / "backgrounds-other" / "x.png",
      "relative.png",
  };
  for (const auto& path : refused) EXPECT_EQ(reply_text(t.call("bg_read_file", path_arg(path))), "ok null") << path;
}

// A picture of this size stands for any larger one; it is made sparse, so it costs no disk.
fs::path larger_than_any_wallpaper(const fs::path& path, std::uintmax_t extra = 1) {
  // The two JPEG start bytes, then resize_file extends the file; extra 0 makes it exactly
  // kLargestPictureBytes long.
  write_text(path, "\xFF\xD8");
  fs::resize_file(path, kLargestPictureBytes + extra);
  return path;
}

// Every picture is handed to the page whole, at every start: one larger than any real wallpaper
// is refused when added and, stored anyway, never read.
TEST_F(OwnBackgrounds, PicturesLargerThanTheBoundAreNeitherAddedNorRead) {
  // The size check runs before copying, so the rejection leaves no file in the own folder.
  t.dialogs.answer_path(larger_than_any_wallpaper(t.root() / "picked" / "huge.png"));
  EXPECT_EQ(reply_text(t.call("backgrounds_add")),
            "rejected \"Картинка слишком большая: фон может весить не больше 32 МБ\"");
  EXPECT_TRUE(!fs::exists(own_backgrounds()) || fs::is_empty(own_backgrounds()));

  // Oversized files placed directly in each folder, including a .bmp far over the bound, are never
  // read.
  const fs::path stored[] = {
      larger_than_any_wallpaper(own_backgrounds() / "huge.png"),
      larger_than_any_wallpaper(own_backgrounds() / "huge.bmp", 64 << 20),
      larger_than_any_wallpaper(resource_backgrounds() / "huge.jpg"),
  };
  for (const fs::path& path : stored) EXPECT_EQ(reply_text(t.call("bg_read_file", path_arg(path))), "ok null") << path;

  // A picture of exactly the bound is still a picture.
  const fs::path largest = own_backgrounds() / "largest.png";
  // A file sitting in the own folder can still be chosen in the dialog and is copied under a new
  // timed name.
  larger_than_any_wallpaper(largest, 0);
  t.dialogs.answer_path(largest);
  EXPECT_EQ(reply_value(t.call("backgrounds_add"))["id"], "u:1700000000123-largest.png");
  const auto served = t.call("bg_read_file", path_arg(largest));
  ASSERT_TRUE(served && served->ok);
  // The reply is the quoted data URL header plus Base64 of the whole file, whose length is
  // ceil(n/3)*4. For n = 4 that is (4+2)/3*4 = 8 characters.
  EXPECT_EQ(served->json.size(), std::string("\"data:image/png;base64,\"").size() + (kLargestPictureBytes + 2) / 3 * 4);
}

}  // namespace
}  // namespace kv
