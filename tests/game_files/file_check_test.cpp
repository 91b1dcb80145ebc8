#include "game_files/file_check.hpp"

#include <gtest/gtest.h>

#include "game_files/sha1.hpp"
#include "support/temp_dir.hpp"

namespace kv {
namespace {

const std::string kEmptySha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
const std::string kAbcSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";

TEST(Sha1, KnownDigests) {
  EXPECT_EQ(sha1_hex(""), kEmptySha1);
  EXPECT_EQ(sha1_hex("abc"), kAbcSha1);
  Sha1 pieces;
  pieces.update("a");
  pieces.update("bc");
  EXPECT_EQ(pieces.hex_digest(), kAbcSha1);
}

TEST(FileOk, SizeAndDigestTests) {
  test::TempDir dir;
  test::write_text(dir / "abc", "abc");
  test::write_text(dir / "empty", "");
  std::string upper = kAbcSha1;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    std::string name;
    std::optional<std::string> sha1;
    std::optional<std::uint64_t> size;
    bool ok;
  };
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt, false},
      {"missing", kEmptySha1, 0, false},
      {"abc", std::nullopt, std::nullopt, true},
      {"abc", std::nullopt, 3, true},
      {"abc", std::nullopt, 2, false},
      {"abc", std::nullopt, 4, false},
      {"abc", kAbcSha1, std::nullopt, true},
      {"abc", kAbcSha1, 3, true},
      {"abc", kAbcSha1, 4, false},
      {"abc", upper, 3, false},
      {"abc", kEmptySha1, std::nullopt, false},
      {"empty", kEmptySha1, 0, true},
      {"", std::nullopt, std::nullopt, true},  // the folder itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_ok(dir / c.name, c.sha1, c.size), c.ok) << c.name << " " << c.sha1.value_or("-");
  }
}

}  // namespace
}  // namespace kv
