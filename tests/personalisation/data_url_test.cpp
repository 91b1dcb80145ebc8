#include "personalisation/data_url.hpp"

#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "common/utf8.hpp"
#include "personalisation/file_names.hpp"

namespace kv {
namespace {

TEST(Base64, EncodesWithPaddingAndDecodesOnlyCanonicalText) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode(std::string("\xFF\xD8\x00", 3)), "/9gA");

  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"/9gA", std::string("\xFF\xD8\x00", 3)},
      {"Zg", std::nullopt},      // padding left off
      {"Zg=", std::nullopt},
      {"Zm 8=", std::nullopt},   // a blank
      {" Zm8=", std::nullopt},
      {"Zm8=\n", std::nullopt},
      {"Zh==", std::nullopt},    // unused bits set
      {"Zm9=", std::nullopt},
      {"Z===", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"Zm-_", std::nullopt},    // URL-safe alphabet
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
}

TEST(DataUrl, PayloadIsTheTextBetweenTheFirstAndSecondComma) {
  EXPECT_EQ(data_url_payload("data:image/png;base64,Zg=="), "Zg==");
  EXPECT_EQ(data_url_payload("anything,Zg==,rest"), "Zg==");
  EXPECT_EQ(data_url_payload("prefix,"), "");
  EXPECT_EQ(data_url_payload("Zg=="), std::nullopt);
  EXPECT_EQ(data_url_bytes("data:text/plain;base64,Zg=="), "f");
  EXPECT_EQ(data_url_bytes("x,"), "");
  EXPECT_EQ(data_url_bytes("Zg=="), std::nullopt);
  EXPECT_EQ(data_url_bytes("data:image/png;base64,Zg"), std::nullopt);
  EXPECT_EQ(make_data_url("image/webp", "fo"), "data:image/webp;base64,Zm8=");
}

TEST(DataUrl, MediaTypeFollowsTheLastExtensionInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b.jpg", "image/jpeg"}, {"/a/b.JPEG", "image/jpeg"}, {"b.webp", "image/webp"}, {"b.GIF", "image/gif"},
      {"b.png", "image/png"},     {"b.bmp", "image/png"},      {"noext", "image/png"},   {"/x.jpg/b.tar.jpg", "image/jpeg"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(picture_media_type(path), type) << path;
}

TEST(FileNames, OutsideTextBecomesASafeName) {
  EXPECT_EQ(utf8_lossy("ok-Ж"), "ok-Ж");
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_lossy("a\xE2\x82"), "a\xEF\xBF\xBD");  // one mark for a cut-short sequence

  for (const char* name : {"skin-1.png", "..png", "a b.png"}) EXPECT_TRUE(is_plain_file_name(name)) << name;
  for (const char* name : {"", ".", "..", "../x.png", "a/b.png", "a\\b.png", "/etc/passwd", "C:x.png"})
    EXPECT_FALSE(is_plain_file_name(name)) << name;

  EXPECT_EQ(portable_file_name("My Photo (1).jpg"), "My_Photo__1_.jpg");
  EXPECT_EQ(portable_file_name("Фото-ёлка_2.png"), "Фото-ёлка_2.png");
  EXPECT_EQ(portable_file_name("a\\b/c:d+e&f.png"), "a_b_c_d_e_f.png");
}

// Letters and numbers in the Unicode sense stay, of every script and kind; everything else is
// one "_" per character, however many bytes it takes.
TEST(FileNames, PortableNameKeepsEveryLetterAndNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"x²y³.png", "x²y³.png"},                      // superscript digits
      {"½ and ¾.png", "½_and_¾.png"},                 // vulgar fractions
      {"①②③.png", "①②③.png"},                        // circled numbers
      {"Ⅻ ⅻ.png", "Ⅻ_ⅻ.png"},                         // roman numerals, letter numbers
      {"٣٤ ५.png", "٣٤_५.png"},                       // decimal digits of other scripts
      {"日本語-ß_ǅ.png", "日本語-ß_ǅ.png"},            // letters without case, and titlecase
      {"a\u00A0b\u2215c\u202Ed.png", "a_b_c_d.png"},  // no-break space, division slash, direction mark
      {"a😀b＋c.png", "a_b_c.png"},                     // a picture character, a full-width plus
      {"a\xFF" "b.png", "a_b.png"},                   // a byte that is no UTF-8
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(portable_file_name(name), expected) << name;
}

}  // namespace
}  // namespace kv
