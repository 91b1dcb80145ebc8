/*
 * These tests cover decoding a percent-encoded path and resolving it to a picture file on disk.
 * The file must be an existing regular picture inside the allowed scope, whose folder patterns
 * match whole path components.
 */
#include "webui/local_files.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

using namespace kv::webui;
namespace fs = std::filesystem;

namespace {

// This helper percent-encodes every byte outside letters, digits and "-_.~", using upper-case hex,
// so "/" becomes %2F and a space becomes %20.
std::string encode(const std::string& path) {
  std::string out;
  const char* hex = "0123456789ABCDEF";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble is written before the low one.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

TEST(PercentDecode, DecodesEscapesAndRefusesBrokenOnes) {
  // Each escaped byte is decoded separately, so the two bytes %D1%84 come back as one UTF-8
  // character.
  EXPECT_EQ(percent_decode("%2Fhome%2Fp%2F%D1%84%20a.png").value(), "/home/p/ф a.png");
  EXPECT_EQ(percent_decode("plain").value(), "plain");
  // An escape cut short or holding non-hex digits makes the whole decode fail.
  for (const char* bad : {"%", "%2", "%zz", "a%2"}) EXPECT_FALSE(percent_decode(bad).ok()) << bad;
}

TEST(LocalFiles, ServesExistingPicturesInsideTheScope) {
  kv::test::TempDir dir;
  kv::test::write_text(dir / "фон 1.PNG", "png");
  kv::test::write_text(dir / "bg.jpg", "jpg");
  kv::test::write_text(dir / "secret.json", "{}");
  // A folder with a picture extension checks that only regular files are served.
  fs::create_directories(dir / "folder.png");

  auto png = resolve_local_file(encode((dir / "фон 1.PNG").string()), {"**"});
  ASSERT_TRUE(png.ok()) << png.message();
  EXPECT_EQ(png->path, dir / "фон 1.PNG");
  // The extension is matched regardless of case, so ".PNG" gives image/png.
  EXPECT_EQ(png->mime_type, "image/png");
  EXPECT_EQ(resolve_local_file(encode((dir / "bg.jpg").string()), {"**"})->mime_type, "image/jpeg");

  // Not a picture, not a file, missing, relative, or with a NUL byte: refused.
  for (const std::string& path : {(dir / "secret.json").string(), (dir / "folder.png").string(),
                                  (dir / "missing.png").string(), std::string("bg.jpg"),
                                  (dir / "bg.jpg").string() + std::string(1, '\0') + ".png"}) {
    EXPECT_FALSE(resolve_local_file(encode(path), {"**"}).ok()) << path;
  }
}

TEST(LocalFiles, ScopeFolderPatternsCompareWholeComponents) {
  kv::test::TempDir dir;
  fs::create_directories(dir / "bg");
  fs::create_directories(dir / "bg2");
  kv::test::write_text(dir / "bg" / "a.png", "x");
  kv::test::write_text(dir / "bg2" / "b.png", "x");
  std::vector<std::string> scope{(dir / "bg").string() + "/**"};
  EXPECT_TRUE(resolve_local_file(encode((dir / "bg" / "a.png").string()), scope).ok());
  // The folder "bg2" begins with the text "bg" but is another component, so it stays outside the
  // scope.
  EXPECT_FALSE(resolve_local_file(encode((dir / "bg2" / "b.png").string()), scope).ok());
  // The path is refused even though its text begins with the admitted folder, because ".." leads
  // into "bg2".
  EXPECT_FALSE(resolve_local_file(encode((dir / "bg" / ".." / "bg2" / "b.png").string()), scope).ok());
  // An empty scope admits nothing, even a file that exists.
  EXPECT_FALSE(resolve_local_file(encode((dir / "bg" / "a.png").string()), {}).ok());
  // A folder written with a trailing separator admits the same paths.
  EXPECT_TRUE(scope_admits({(dir / "bg").string() + "//**"}, dir / "bg" / "a.png"));
  EXPECT_TRUE(scope_admits({(dir / "bg").string() + "//**"}, dir / "bg"));
  EXPECT_FALSE(scope_admits({(dir / "bg").string() + "//**"}, dir / "bg2"));
}
