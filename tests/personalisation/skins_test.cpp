/*
 * Checks the skin commands. skin_get, skin_set, skin_set_model and skin_reset each reply with the
 * picture in Base64 and the model, or with null. skin_set decodes a data URL, writes it as
 * skin-<clock ms>.png in the skins folder, and stores the model with that file name. skin_reset
 * drops the stored skin but leaves the written file on disk. SetUp writes the default picture into
 * the resources folder before the app is made ready, which is where the default skin is read from.
 */
#include "personalisation/skins.hpp"

#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "core/store_file.hpp"
#include "fixture.hpp"

namespace kv {
namespace {

using test::read_text;
using test::reply_text;
using test::write_text;

// Both begin with the PNG signature byte, but the tests show skin_set writes whatever bytes it
// decodes.
const std::string kDefaultPicture = "\x89PNG default skin";
const std::string kOwnPicture = "\x89PNG own skin";

// Builds the expected reply text, "ok" followed by the compact JSON object with pngBase64 and
// model.
std::string skin_reply(const std::string& picture, const std::string& model) {
  return R"(ok {"pngBase64":")" + base64_encode(picture) + R"(","model":")" + model + R"("})";
}

// Wraps the data URL and model in the record form of skin_set's payload.
std::string set_args(const std::string& data_url, const std::string& model) {
  return R"({"payload":{"dataUrl":")" + data_url + R"(","model":")" + model + R"("}})";
}

class Skins : public test::PersonalisationTest {
 protected:
  void SetUp() override {
    write_text(t.root() / "resources" / "skins" / "default.png", kDefaultPicture);
    t.ready();
  }
  // The skin as currently held in the store; nullopt means the default skin with the classic
  // model.
  std::optional<Skin> stored() { return t.app().state().store.copy().skin; }
};

TEST_F(Skins, DefaultSkinUntilAnOwnPictureIsSet) {
  EXPECT_EQ(reply_text(t.call("skin_get")), skin_reply(kDefaultPicture, "classic"));

  const std::string url = "data:image/png;base64," + base64_encode(kOwnPicture);
  // The reply already serves the new picture, so skin_set writes the file before replying.
  EXPECT_EQ(reply_text(t.call("skin_set", set_args(url, "slim"))), skin_reply(kOwnPicture, "slim"));
  const std::string first = "skin-1700000000123.png";
  EXPECT_EQ(read_text(skins() / first), kOwnPicture);
  EXPECT_EQ(stored(), (Skin{"slim", first}));
  // The store file on disk must name the new file, so the choice is persisted rather than only
  // held in memory.
  EXPECT_NE(read_text(store_path(t.app())).find(R"("file": ")" + first + "\""), std::string::npos);

  // Another header and bytes that are no PNG are taken as they are; the earlier file stays.
  advance_clock(7);
  // Seven milliseconds later the new name ends in 1700000000130. The "text/plain" header is
  // ignored and "Zm8=" decodes to "fo".
  EXPECT_EQ(reply_text(t.call("skin_set", set_args("data:text/plain;base64,Zm8=", "classic"))),
            skin_reply("fo", "classic"));
  EXPECT_EQ(stored(), (Skin{"classic", "skin-1700000000130.png"}));
  EXPECT_TRUE(fs::exists(skins() / first));

  EXPECT_EQ(reply_text(t.call("skin_set_model", R"({"model":"slim"})")), skin_reply("fo", "slim"));
  // Any string is taken as a model, including a non-Latin one.
  EXPECT_EQ(reply_text(t.call("skin_set_model", R"({"model":"Широкая"})")), skin_reply("fo", "Широкая"));
  EXPECT_EQ(reply_text(t.call("skin_reset")), skin_reply(kDefaultPicture, "classic"));
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(fs::exists(skins() / "skin-1700000000130.png"));

  // Setting a model with no own picture stores the model alone, with no file name.
  EXPECT_EQ(reply_text(t.call("skin_set_model", R"({"model":"slim"})")), skin_reply(kDefaultPicture, "slim"));
  EXPECT_EQ(stored(), (Skin{"slim", std::nullopt}));
}

TEST_F(Skins, BadPicturesReplyNullAndChangeNothing) {
  // Seeds a stored skin so the test can prove that failed sets leave it untouched.
  t.app().state().store.lock()->skin = Skin{"slim", std::nullopt};
  const char* urls[] = {
      "Zm8=",                              // no comma
      "data:image/png;base64,Zm8",         // padding left off
      "data:image/png;base64,Zm 8=",       // a blank
      "data:image/png;base64,Zm9=",        // stray bits
  };
  // Every decoding failure replies null before anything is written, which is why the skins folder
  // never appears.
  for (const char* url : urls) EXPECT_EQ(reply_text(t.call("skin_set", set_args(url, "classic"))), "ok null") << url;
  EXPECT_FALSE(fs::exists(skins()));
  EXPECT_EQ(stored(), (Skin{"slim", std::nullopt}));

  // A record without model is rejected during argument parsing, not answered with null.
  EXPECT_EQ(reply_text(t.call("skin_set", R"({"payload":{"dataUrl":"x,Zm8="}})")),
            R"(rejected "invalid args `payload` for command `skin_set`: missing field `model`")");
  EXPECT_EQ(reply_text(t.call("skin_set_model", R"({"model":1})")),
            R"(rejected "invalid args `model` for command `skin_set_model`: invalid type: integer `1`, expected a string")");
  // The array form of the payload is a record form too.
  EXPECT_EQ(reply_text(t.call("skin_set", R"({"payload":["x,Zm8=","slim"]})")), skin_reply("fo", "slim"));
}

// The stored file name is resolved inside the skins folder only; absolute paths and ".." steps
// reply null instead of reading the file.
TEST_F(Skins, AStoredFileNameNeverLeadsOutOfTheSkinsFolder) {
  write_text(t.data_dir() / "secret.txt", "secret");
  for (const char* file : {"../secret.txt", "/etc/hostname", "..", "sub/../../secret.txt"}) {
    t.app().state().store.lock()->skin = Skin{"classic", std::string(file)};
    EXPECT_EQ(reply_text(t.call("skin_get")), "ok null") << file;
  }
}

TEST_F(Skins, AMissingPictureRepliesNullUntilTheSkinChanges) {
  // The first set at the unchanged clock writes skin-1700000000123.png, which is removed next.
  ASSERT_TRUE(t.call("skin_set", set_args("x,Zm8=", "slim"))->ok);
  fs::remove(skins() / "skin-1700000000123.png");
  EXPECT_EQ(reply_text(t.call("skin_get")), "ok null");
  // Changing the model of a skin whose file is gone still replies null; only a reset brings back a
  // servable picture.
  EXPECT_EQ(reply_text(t.call("skin_set_model", R"({"model":"classic"})")), "ok null");
  EXPECT_EQ(reply_text(t.call("skin_reset")), skin_reply(kDefaultPicture, "classic"));
  fs::remove(t.root() / "resources" / "skins" / "default.png");
  EXPECT_EQ(reply_text(t.call("skin_get")), "ok null");
}

// A picture one byte over the bound is refused from every caller and never served; one at the
// bound is a skin like any other. (The replies are compared by size: a failure would print them.)
TEST_F(Skins, PicturesLargerThanAnySkinAreNeitherStoredNorServed) {
  // at_bound must be accepted and over_bound refused, so the limit is inclusive.
  const std::string at_bound(kMaxSkinBytes, 's');
  const std::string over_bound(kMaxSkinBytes + 1, 's');
  const auto reply_size = [&](const char* command, const std::string& args = "{}") {
    const auto reply = t.call(command, args);
    return reply && reply->ok ? reply->json.size() : 0;
  };
  // "null" is four characters. A failed or rejected call yields 0, so it cannot match this value.
  const std::size_t null_reply = 4;

  t.app().state().store.lock()->skin = Skin{"slim", std::nullopt};
  EXPECT_EQ(reply_size("skin_set", set_args("x," + base64_encode(over_bound), "classic")), null_reply);
  EXPECT_FALSE(fs::exists(skins()));
  EXPECT_EQ(stored(), (Skin{"slim", std::nullopt}));

  // Base64 makes the reply longer than the picture itself, so a served picture at the bound gives
  // a reply larger than kMaxSkinBytes.
  EXPECT_GT(reply_size("skin_set", set_args("x," + base64_encode(at_bound), "classic")), kMaxSkinBytes);
  EXPECT_EQ(stored(), (Skin{"classic", "skin-1700000000123.png"}));
  EXPECT_EQ(fs::file_size(skins() / "skin-1700000000123.png"), kMaxSkinBytes);

  // A stored picture that grew past the bound (written by hand, or by an earlier version) is
  // not read: the skin is as good as missing, and the stored choice stays.
  write_text(skins() / "skin-1700000000123.png", over_bound);
  // The size check also applies when reading, so a stored file that has grown is treated as
  // missing.
  EXPECT_EQ(reply_size("skin_get"), null_reply);
  EXPECT_EQ(reply_size("skin_set_model", R"({"model":"slim"})"), null_reply);
  // skin_set_model still stores the new model even though its reply is null.
  EXPECT_EQ(stored(), (Skin{"slim", "skin-1700000000123.png"}));

  write_text(t.root() / "resources" / "skins" / "default.png", over_bound);
  EXPECT_EQ(reply_size("skin_reset"), null_reply);
}

TEST_F(Skins, APictureThatCannotBeWrittenRepliesNull) {
  // A plain file where the skins folder should be makes the write fail. The reply is null and no
  // skin is stored.
  write_text(skins(), "a file where the folder belongs");
  EXPECT_EQ(reply_text(t.call("skin_set", set_args("x,Zm8=", "slim"))), "ok null");
  EXPECT_EQ(stored(), std::nullopt);
}

}  // namespace
}  // namespace kv
