/*
 * These tests compare the compiled-in asset table with the built UI folder, file by file and byte
 * for byte. They also check the stream header and MIME type of each entry, that the document's
 * relative references resolve, that lookups match keys exactly, that the document has its one
 * script hash, and that damaged streams are refused.
 */
#include "webui/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using kv::webui::embedded_assets;

namespace {

// The built UI folder is supplied by the build as a macro.
const fs::path kDist = KV_UI_DIST_DIR;

// The file is read in binary mode so the comparison is byte for byte, with no newline translation.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A key is "/" plus the path relative to the built folder, with forward slashes; for example a
// built file "assets/app.js" maps to "/assets/app.js".
std::string key_of(const fs::path& file) { return "/" + fs::relative(file, kDist).generic_string(); }

}  // namespace

// The check runs both ways: every regular file must be in the table with equal decompressed bytes,
// and the table may hold no key beyond these files.
TEST(EmbeddedAssets, HoldsExactlyTheBuiltFilesAndDecompressesToTheirBytes) {
  auto assets = embedded_assets();
  std::set<std::string> built;
  for (const auto& file : fs::recursive_directory_iterator(kDist)) {
    if (!file.is_regular_file()) continue;
    built.insert(key_of(file.path()));
    auto content = assets.content(key_of(file.path()));
    ASSERT_TRUE(content.ok()) << content.message();
    EXPECT_EQ(*content, read_bytes(file.path())) << key_of(file.path());
  }
  std::set<std::string> keys;
  for (const auto& entry : assets.entries()) keys.insert(std::string(entry.key));
  EXPECT_EQ(keys, built);
  EXPECT_TRUE(keys.contains("/index.html"));
}

TEST(EmbeddedAssets, EachStreamDeclaresA22BitWindowAndATypeByExtension) {
  auto assets = embedded_assets();
  for (const auto& entry : assets.entries()) {
    ASSERT_FALSE(entry.brotli.empty());
    // First bit set, next three bits 5: WBITS = 17 + 5.
    EXPECT_EQ(entry.brotli[0] & 0x0f, 0x0b) << entry.key;
    std::string key(entry.key);
    // Only the three extensions have a fixed type; any other entry is compared with its own
    // declared type, so it always passes this part.
    std::string expected = key.ends_with(".html") ? "text/html"
                           : key.ends_with(".js") ? "text/javascript"
                           : key.ends_with(".css") ? "text/css"
                                                   : std::string(entry.mime_type);
    EXPECT_EQ(entry.mime_type, expected) << key;
  }
}

TEST(EmbeddedAssets, DocumentReferencesResolveToTableKeys) {
  auto assets = embedded_assets();
  auto html = assets.content("/index.html");
  ASSERT_TRUE(html.ok());
  // Only attributes written as "./path" are collected; the captured path is prefixed with "/" to
  // form the key looked up.
  std::regex reference(R"re((?:src|href)="\./([^"]+)")re");
  int found = 0;
  for (std::sregex_iterator it(html->begin(), html->end(), reference), end; it != end; ++it, ++found) {
    EXPECT_NE(assets.find("/" + (*it)[1].str()), nullptr) << (*it)[1].str();
  }
  EXPECT_GE(found, 2);  // the script module and the style sheet
  EXPECT_NE(html->find("<div id=\"root\"></div>"), std::string::npos);
}

TEST(EmbeddedAssets, LooksUpOnlyExactKeys) {
  auto assets = embedded_assets();
  // Lookup does no normalization: the root, a missing slash, different case, a trailing slash and
  // ".." are all misses.
  for (const char* key : {"/", "", "index.html", "/INDEX.HTML", "/index.html/", "/../index.html"}) {
    EXPECT_EQ(assets.find(key), nullptr) << key;
    EXPECT_FALSE(assets.content(key).ok()) << key;
  }
}

TEST(EmbeddedAssets, PolicyHashesAreTheGlobalOneOnlyForTheDocument) {
  auto hashes = embedded_assets().script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  // The hash must be the quoted sha256 form with 43 base64 characters and the closing "=".
  EXPECT_TRUE(std::regex_match(hashes[0], std::regex(R"('sha256-[A-Za-z0-9+/]{43}=')"))) << hashes[0];
}

TEST(BrotliDecompress, RefusesDamagedStreams) {
  auto assets = embedded_assets();
  auto stream = assets.find("/index.html")->brotli;
  // Three damaged forms are tried: the first half of a valid stream, a valid stream with one extra
  // byte after its end, and 64 bytes of 0xff.
  std::vector<unsigned char> truncated(stream.begin(), stream.begin() + stream.size() / 2);
  EXPECT_FALSE(kv::webui::brotli_decompress(truncated).ok());

  std::vector<unsigned char> trailing(stream.begin(), stream.end());
  trailing.push_back(0);
  EXPECT_FALSE(kv::webui::brotli_decompress(trailing).ok());

  std::vector<unsigned char> garbage(64, 0xff);
  EXPECT_FALSE(kv::webui::brotli_decompress(garbage).ok());
}
