/*
 * Tests the workshop commands against workshop.json in the app's data folder, with a fixture that
 * ships built-ins and readies the app before each test. A missing catalogue, or one whose bytes
 * are not text, is replaced by three team works; a catalogue that parses but is unusable lists
 * nothing and is left untouched until a command changes it, when it is first copied aside as a
 * .bak. The tests also check that at most one work stays installed and that publish, install,
 * uninstall and like update both the catalogue and the settings. Installing can turn a data-URL
 * preview into an own background.
 */
#include "personalisation/workshop_commands.hpp"

#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "personalisation/background_sync.hpp"
#include "personalisation/themes.hpp"
#include "fixture.hpp"

namespace kv {
namespace {

using test::read_text;
using test::reply_text;
using test::reply_value;
using test::write_text;

// A complete theme with a null bgId; tests splice it by dropping its closing brace or replacing
// the null.
const std::string kTheme =
    R"({"name":"T","author":"A","bgId":null,"bg":"1","panel":"2","panel2":"3","line":"4","line2":"5","line3":"6",)"
    R"("chip":"7","chipHover":"8","accent":"9","accentHover":"10","accentSoft":"11","cyan":"12"})";

// Builds an entry without preview or liked keys, which the reader accepts; extra is inserted raw
// before the closing brace, so it must begin with a comma.
std::string item_json(const std::string& id, bool installed = false, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","title":"t","author":"a","description":"d","theme":)" + kTheme +
         R"(,"likes":0,"downloads":0,"created":5,"installed":)" + (installed ? "true" : "false") + extra + "}";
}

std::vector<std::string> ids(const json::Value& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item["id"]);
  return out;
}

class Workshop : public test::PersonalisationTest {
 protected:
  void SetUp() override {
    ship_builtins();
    t.ready();
  }
  fs::path catalogue() const { return t.data_dir() / "workshop.json"; }
  // Parses the file with the same reader the commands use; a parse failure fails the test and
  // yields an empty list.
  std::vector<WorkshopItem> on_disk() {
    auto items = read_workshop_catalogue(read_text(catalogue()));
    EXPECT_TRUE(items.ok()) << items.message();
    return items.ok() ? *items : std::vector<WorkshopItem>{};
  }
  // Every .bak file directly in the data folder, in directory_iterator order, which is
  // unspecified.
  std::vector<fs::path> backups() {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(t.data_dir()))
      if (entry.path().extension() == ".bak") out.push_back(entry.path());
    return out;
  }
  // A copy of the settings taken at call time, so later changes need a new call.
  Settings settings() { return t.app().state().store.copy().settings; }
};

TEST_F(Workshop, MissingCatalogueStartsWithTheThreeTeamWorks) {
  const json::Value list = reply_value(t.call("workshop_list"));
  EXPECT_EQ(ids(list), (std::vector<std::string>{"w-team-amber", "w-team-aurora", "w-team-neon"}));
  // The full expected entry shows the defaults a built-in work gets: preview null, zero likes and
  // downloads, not installed, not liked.
  EXPECT_EQ(list[1], json::Value::parse(
                         R"({"id":"w-team-aurora","title":"Aurora Night","author":"Kelvaron Team",)"
                         R"("description":"Холодное сияние для ночного вайба.","theme":{"name":"Aurora Night",)"
                         R"("author":"Kelvaron Team","bgId":null,"bg":"#060a12","panel":"#0a0e18","panel2":"#0d1220",)"
                         R"("line":"#161c2c","line2":"#1d2537","line3":"#273142","chip":"#111726","chipHover":"#18202f",)"
                         R"J("accent":"#3d6cf0","accentHover":"#4d7cf8","accentSoft":"rgba(61,108,240,0.16)",)J"
                         R"("cyan":"#4fc3e8"},"preview":null,"likes":0,"downloads":0,"created":1700000000123,)"
                         R"("installed":false,"liked":false})"));
  EXPECT_EQ(list[0]["theme"]["accentSoft"], "rgba(196,150,62,0.16)");
  EXPECT_EQ(list[2]["description"], "Розовый неон ночного города.");
  EXPECT_EQ(on_disk().size(), 3u);
  EXPECT_TRUE(fs::is_directory(t.data_dir() / "workshop"));
  EXPECT_TRUE(fs::is_empty(t.data_dir() / "workshop"));
  // The file is pretty-printed with two-space indentation and, as the ends_with check shows, no
  // trailing newline.
  EXPECT_TRUE(read_text(catalogue()).starts_with("[\n  {\n    \"id\": \"w-team-amber\",\n"));
  EXPECT_NE(read_text(catalogue()).find("\n    \"theme\": {\n      \"name\": \"Amber Create\",\n"), std::string::npos);
  EXPECT_TRUE(read_text(catalogue()).ends_with("\n    \"liked\": false\n  }\n]"));
}

TEST_F(Workshop, FileStatesAsLoaded) {
  struct Case {
    std::string content;
    std::vector<std::string> listed;
    bool rewritten;  // replaced by the built-ins at once
  };
  const std::vector<std::string> team{"w-team-amber", "w-team-aurora", "w-team-neon"};
  // In order: empty and blank files list nothing; bytes that are not text give the team works;
  // unknown keys are accepted; a missing installed field, an object, two arrays or a negative
  // likes count make the file unusable; an array of positional fields is also read.
  const Case cases[] = {
      {"[]", {}, false},
      {"  \n", {}, false},
      {"\xFF\xFE[]", team, true},
      {"[" + item_json("x", false, R"(,"preview":null,"extra":1)") + "]", {"x"}, false},
      {"[" + item_json("x").substr(0, item_json("x").find(R"(,"installed")")) + "}]", {}, false},
      {R"({"a":1})", {}, false},
      {"[] []", {}, false},
      {"[" + item_json("x", false, R"(,"likes":-1)") + "]", {}, false},
      {R"([["x","t","a","d",)" + kTheme + R"(,null,1,2,3,true]])", {"x"}, false},
  };
  // One app serves every case; each write replaces the file, and where rewritten is false the
  // content must survive listing byte for byte.
  for (const auto& c : cases) {
    write_text(catalogue(), c.content);
    EXPECT_EQ(ids(reply_value(t.call("workshop_list"))), c.listed) << c.content;
    if (!c.rewritten) {
      EXPECT_EQ(read_text(catalogue()), c.content);
    }
  }
}

TEST_F(Workshop, AnUnusableCatalogueIsKeptAsideBeforeItIsOverwritten) {
  // The fractional likes on the second entry make the whole file unusable, so even the valid first
  // entry is not listed.
  const std::string broken = "[" + item_json("mine") + "," + item_json("bad", false, R"(,"likes":2.5)") + "]";
  write_text(catalogue(), broken);
  EXPECT_TRUE(reply_value(t.call("workshop_list")).empty());
  EXPECT_TRUE(backups().empty());  // only read so far

  // The first command that writes copies the unusable file to a .bak, then writes "[]"; liking an
  // unknown id in an empty catalogue returns an empty list.
  EXPECT_TRUE(reply_value(t.call("workshop_like", R"({"id":"mine"})")).empty());
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(read_text(backups()[0]), broken);
  EXPECT_EQ(read_text(catalogue()), "[]");
  EXPECT_TRUE(reply_value(t.call("workshop_like", R"({"id":"mine"})")).empty());
  EXPECT_EQ(backups().size(), 1u);  // a usable catalogue is simply replaced

  // Bytes that are not text are kept the same way before the built-ins replace them.
  write_text(catalogue(), "\xFF");
  // With the clock moved on, the second backup sits beside the first, as the count of two shows.
  advance_clock(1);
  EXPECT_EQ(reply_value(t.call("workshop_list")).size(), 3u);
  ASSERT_EQ(backups().size(), 2u);
}

TEST_F(Workshop, ListKeepsOnlyTheFirstInstalledWork) {
  // Both b and c claim to be installed; the one that comes first in the list keeps the flag.
  const std::string two = "[" + item_json("a") + "," + item_json("b", true) + "," + item_json("c", true) + "]";
  write_text(catalogue(), two);
  const json::Value list = reply_value(t.call("workshop_list"));
  EXPECT_EQ(list[1]["installed"], true);
  EXPECT_EQ(list[2]["installed"], false);
  // The correction is written back to the file, not only to the reply.
  EXPECT_FALSE(on_disk()[2].installed);

  const std::string one = "[" + item_json("a") + "," + item_json("b", true) + "]";
  write_text(catalogue(), one);
  reply_value(t.call("workshop_list"));
  // With a single installed work nothing needs correcting, and listing leaves the file
  // byte-identical.
  EXPECT_EQ(read_text(catalogue()), one);
}

TEST_F(Workshop, PublishAppendsTheWorkWithANewIdAndAuthorRule) {
  // Dropping kTheme's closing brace lets an unknown category key be appended inside the theme.
  const std::string arg = R"({"item":{"id":"","title":"Mine","author":"Someone","description":"d","theme":)" +
                          kTheme.substr(0, kTheme.size() - 1) +
                          R"(,"category":"Неон"},"preview":null,"likes":5,"downloads":0,"created":0,"installed":true,"liked":false}})";
  const json::Value published = reply_value(t.call("workshop_publish", arg));
  // The empty id is replaced by "w-" followed by the clock reading, which also becomes created;
  // likes is kept from the input.
  EXPECT_EQ(published["id"], "w-1700000000123");
  EXPECT_EQ(published["created"], 1700000000123u);
  EXPECT_EQ(published["author"], "Игрок");  // no nickname set
  EXPECT_EQ(published["likes"], 5);
  EXPECT_EQ(published["theme"], json::Value::parse(kTheme));
  const auto stored = on_disk();
  ASSERT_EQ(stored.size(), 4u);
  // Writing the stored entry back as JSON gives the reply exactly, so the reply is the stored
  // entry.
  EXPECT_EQ(json::Value::parse(write_workshop_item_json(stored[3])), published);
  EXPECT_EQ(read_text(catalogue()).find("category"), std::string::npos);

  // With a nickname set, the item's own author is kept instead of the fixed text used when none is
  // set.
  t.app().state().store.lock()->settings.nickname = "Steve";
  // Moving the clock gives the second publish a distinct id.
  advance_clock(1);
  EXPECT_EQ(reply_value(t.call("workshop_publish", arg))["author"], "Someone");

  // The new work is installed, but an earlier one was installed first.
  ASSERT_TRUE(t.call("workshop_install", R"({"id":"w-team-neon"})")->ok);
  const json::Value list = reply_value(t.call("workshop_list"));
  // Index 2 is w-team-neon, installed before the first published work at index 3, which loses the
  // flag.
  EXPECT_EQ(list[2]["installed"], true);
  EXPECT_EQ(list[3]["installed"], false);

  // Removes only the "id":"", key; the refusal appends nothing, so the count of five is the three
  // team works plus two publishes.
  const std::string without_id = arg.substr(0, arg.find(R"("id":"",)")) + arg.substr(arg.find(R"("title")"));
  EXPECT_EQ(reply_text(t.call("workshop_publish", without_id)),
            R"(rejected "invalid args `item` for command `workshop_publish`: missing field `id`")");
  EXPECT_EQ(on_disk().size(), 5u);
}

TEST_F(Workshop, InstallSetsTheThemeAndCountsADownload) {
  t.app().state().store.lock()->settings.backgroundId = "b:city.jpg";
  // The aurora work has no preview and a null bgId, so the reply names no background and the
  // selected one stays.
  const json::Value reply = reply_value(t.call("workshop_install", R"({"id":"w-team-aurora"})"));
  EXPECT_EQ(reply["theme"]["name"], "Aurora Night");
  EXPECT_TRUE(reply["backgroundId"].is_null());
  EXPECT_EQ(settings().userTheme->accent, "#3d6cf0");
  EXPECT_EQ(settings().backgroundId, "b:city.jpg");
  ASSERT_TRUE(t.call("workshop_install", R"({"id":"w-team-aurora"})")->ok);
  const auto items = on_disk();
  // Each install counts one download, so two installs give two, and only this work is installed.
  EXPECT_EQ(items[1].downloads, 2u);
  EXPECT_TRUE(items[1].installed);
  EXPECT_FALSE(items[0].installed || items[2].installed);

  // Ids are compared case-sensitively; the refusal leaves the catalogue equal to before.
  EXPECT_EQ(reply_text(t.call("workshop_install", R"({"id":"W-TEAM-AURORA"})")), R"(rejected "Работа не найдена")");
  EXPECT_EQ(on_disk(), items);
}

TEST_F(Workshop, InstallTurnsThePreviewIntoAnOwnBackground) {
  // Replaces kTheme's null bgId with a quoted background id; four is the length of "null".
  const std::string with_bg = kTheme.substr(0, kTheme.find("null")) + R"("b:space.jpg")" +
                              kTheme.substr(kTheme.find("null") + 4);
  const std::string picture = "\x89PNG preview";
  // Three previews: a base64 data URL, a value without a comma, and no preview key but a theme
  // that names a background.
  const std::string items =
      "[" + item_json("png", false, R"(,"preview":"data:image/png;base64,)" + base64_encode(picture) + "\"") + "," +
      item_json("nocomma", false, R"(,"preview":"bm8=")") + "," +
      R"({"id":"bgid","title":"t","author":"a","description":"d","theme":)" + with_bg +
      R"(,"likes":0,"downloads":0,"created":5,"installed":false}])";
  write_text(catalogue(), items);

  const json::Value reply = reply_value(t.call("workshop_install", R"({"id":"png"})"));
  // The written file is named from the clock reading and selected as an own background with the
  // "u:" prefix.
  const std::string name = "workshop-1700000000123.png";
  EXPECT_EQ(reply["backgroundId"], "u:" + name);
  EXPECT_EQ(read_text(own_backgrounds() / name), picture);
  EXPECT_EQ(settings().backgroundId, "u:" + name);
  // The new file is listed last among the backgrounds.
  EXPECT_EQ(reply_value(t.call("backgrounds_list")).back()["id"], "u:" + name);

  advance_clock(1);
  // A preview with no comma yields no background: no file is written and the selection stays.
  EXPECT_TRUE(reply_value(t.call("workshop_install", R"({"id":"nocomma"})"))["backgroundId"].is_null());
  EXPECT_FALSE(fs::exists(own_backgrounds() / "workshop-1700000000124.png"));
  EXPECT_EQ(settings().backgroundId, "u:" + name);

  // A theme that names a background selects it, while the reply names none.
  const json::Value by_theme = reply_value(t.call("workshop_install", R"({"id":"bgid"})"));
  // The reply names only a background made from a preview, even though the theme's bgId is
  // selected.
  EXPECT_TRUE(by_theme["backgroundId"].is_null());
  EXPECT_EQ(by_theme["theme"]["bgId"], "b:space.jpg");
  EXPECT_EQ(settings().backgroundId, "b:space.jpg");
}

TEST_F(Workshop, APreviewThatCannotBeWrittenSelectsNothing) {
  // The part after the comma is decoded; a file standing where the own-backgrounds folder belongs
  // makes writing it fail.
  write_text(catalogue(), "[" + item_json("png", false, R"(,"preview":"x,Zm8=")") + "]");
  write_text(own_backgrounds(), "a file where the folder belongs");
  t.app().state().store.lock()->settings.backgroundId = "b:city.jpg";
  const json::Value reply = reply_value(t.call("workshop_install", R"({"id":"png"})"));
  EXPECT_TRUE(reply["backgroundId"].is_null());
  EXPECT_EQ(settings().backgroundId, "b:city.jpg");
  // The install still succeeds: the theme is set, while the background stays as it was and the
  // reply names none.
  EXPECT_TRUE(settings().userTheme.has_value());
}

// A preview larger than any background would be a background the page never shows: the install
// is refused with the backgrounds' own text and changes nothing.
TEST_F(Workshop, APreviewLargerThanAnyBackgroundRefusesTheInstall) {
  // One decoded byte over kLargestPictureBytes is enough to refuse the install.
  const std::string preview = "data:image/png;base64," + base64_encode(std::string(kLargestPictureBytes + 1, 'p'));
  write_text(catalogue(), "[" + item_json("huge", false, R"(,"preview":")" + preview + "\"") + "]");
  const std::vector<WorkshopItem> items = on_disk();
  const Settings before = settings();
  EXPECT_EQ(reply_text(t.call("workshop_install", R"({"id":"huge"})")),
            "rejected \"Картинка слишком большая: фон может весить не больше 32 МБ\"");
  // No download is counted, the settings are unchanged and no picture file is left.
  EXPECT_EQ(on_disk(), items);
  EXPECT_EQ(settings(), before);
  EXPECT_TRUE(!fs::exists(own_backgrounds()) || fs::is_empty(own_backgrounds()));
}

TEST_F(Workshop, UninstallClearsTheThemeWhicheverItIs) {
  ASSERT_TRUE(t.call("workshop_install", R"({"id":"w-team-neon"})")->ok);
  t.app().state().store.lock()->settings.backgroundId = "b:city.jpg";
  // An unknown id still clears the theme, but leaves the catalogue's installed flag on
  // w-team-neon.
  EXPECT_EQ(reply_text(t.call("workshop_uninstall", R"({"id":"unknown"})")), "ok null");
  EXPECT_FALSE(settings().userTheme.has_value());
  EXPECT_TRUE(on_disk()[2].installed);
  EXPECT_EQ(reply_text(t.call("workshop_uninstall", R"({"id":"w-team-neon"})")), "ok null");
  // Naming the installed work also clears its flag; the selected background is kept either way.
  EXPECT_FALSE(on_disk()[2].installed);
  EXPECT_EQ(settings().backgroundId, "b:city.jpg");
}

TEST_F(Workshop, LikeTogglesAndNeverGoesBelowZero) {
  // Entry b starts liked but with zero likes.
  write_text(catalogue(), "[" + item_json("a") + "," + item_json("b", false, R"(,"liked":true)") + "]");
  json::Value list = reply_value(t.call("workshop_like", R"({"id":"a"})"));
  EXPECT_EQ(list[0]["likes"], 1);
  EXPECT_EQ(list[0]["liked"], true);
  list = reply_value(t.call("workshop_like", R"({"id":"a"})"));
  EXPECT_EQ(list[0]["likes"], 0);
  EXPECT_EQ(list[0]["liked"], false);
  // Unliking b flips liked but keeps likes at zero instead of going negative.
  list = reply_value(t.call("workshop_like", R"({"id":"b"})"));
  EXPECT_EQ(list[1]["likes"], 0);
  EXPECT_EQ(list[1]["liked"], false);
  // An unknown id changes nothing and returns the list as it stands.
  EXPECT_EQ(ids(reply_value(t.call("workshop_like", R"({"id":"none"})"))), (std::vector<std::string>{"a", "b"}));
  // A non-string id is refused while the arguments are parsed, before any lookup.
  EXPECT_EQ(reply_text(t.call("workshop_like", R"({"id":7})")),
            R"(rejected "invalid args `id` for command `workshop_like`: invalid type: integer `7`, expected a string")");
}

}  // namespace
}  // namespace kv
