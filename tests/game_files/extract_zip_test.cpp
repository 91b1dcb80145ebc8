#include "game_files/extract_zip.hpp"

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/zip_writer.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::zip_fixture;
using test::ZipWriter;

// Every path under `folder`, relative, folders ending in "/".
std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(item.path(), folder).generic_string();
    names.insert(item.is_directory() ? name + "/" : name);
  }
  return names;
}

class ExtractZipTest : public ::testing::Test {
 protected:
  fs::path write_archive(const ZipWriter& writer) {
    fs::path path = dir_ / "archive.zip";
    writer.write(path);
    return path;
  }
  fs::path destination() const { return dir_ / "out"; }

  test::TempDir dir_;
};

TEST_F(ExtractZipTest, ExtractsRealToolArchivesOfEveryMethod) {
  auto big = test::read_zip_entry(zip_fixture("python_methods.zip"), "deflate/big.txt");
  ASSERT_TRUE(big.ok()) << big.message();
  const std::set<std::string> tree = {"jre/", "jre/bin/", "jre/bin/java.exe", "jre/lib/", "jre/lib/modules.txt", "jre/release"};
  for (const char* fixture : {"infozip_tree.zip", "infozip_streamed.zip", "infozip_zip64.zip", "7zz_deflate64.zip", "7zz_lzma.zip",
                              "7zz_lzma_no_eos.zip", "7zz_bzip2.zip", "7zz_xz.zip"}) {
    SCOPED_TRACE(fixture);
    fs::path out = dir_ / fixture;
    Status status = extract_zip(zip_fixture(fixture), out);
    ASSERT_TRUE(status.ok()) << status.message();
    std::set<std::string> files = listing(out);
    // Folder entries write nothing: the empty folder of the archive is not made.
    files.erase("big.txt");
    EXPECT_EQ(files, tree);
    EXPECT_EQ(read_text(out / "jre/bin/java.exe"), "fake java\n");
    EXPECT_EQ(read_text(out / "jre/release"), "JAVA_VERSION=\"21\"\n");
    if (fs::exists(out / "big.txt")) {
      EXPECT_TRUE(read_text(out / "big.txt") == *big);
    }
  }

  ASSERT_TRUE(extract_zip(zip_fixture("python_methods.zip"), destination()).ok());
  for (const char* name : {"deflate/big.txt", "bzip2/big.txt", "lzma/big.txt"}) EXPECT_TRUE(read_text(destination() / name) == *big) << name;
}

TEST_F(ExtractZipTest, ExtractsZstandardAndXzEntries) {
  std::string text = test::sample_text(30000);
  ASSERT_TRUE(extract_zip(write_archive(ZipWriter().add_file("z.txt", text, 93).add_file("x.txt", text, 95)), destination()).ok());
  EXPECT_EQ(read_text(destination() / "z.txt"), text);
  EXPECT_EQ(read_text(destination() / "x.txt"), text);
}

TEST_F(ExtractZipTest, MakesParentFoldersFromEitherSeparator) {
  ZipWriter writer;
  writer.add_file("jre/", "").add_file("jre\\bin\\", "").add_file("jre\\bin\\java.exe", "java").add_file("lib/a/b.txt", "b");
  ASSERT_TRUE(extract_zip(write_archive(writer), destination()).ok());
  EXPECT_EQ(listing(destination()), (std::set<std::string>{"jre/", "jre/bin/", "jre/bin/java.exe", "lib/", "lib/a/", "lib/a/b.txt"}));
}

TEST_F(ExtractZipTest, NamesBecomeUtf8FileNames) {
  ASSERT_TRUE(extract_zip(zip_fixture("infozip_cp437_name.zip"), destination()).ok());
  ASSERT_TRUE(extract_zip(zip_fixture("7zz_utf8_name.zip"), destination()).ok());
  EXPECT_EQ(listing(destination()), (std::set<std::string>{"├£ber.txt", "Über.txt"}));
}

TEST_F(ExtractZipTest, EmptyArchiveStillMakesTheDestination) {
  fs::path target = dir_ / "a" / "b" / "c";
  ASSERT_TRUE(extract_zip(write_archive(ZipWriter()), target).ok());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(listing(target).empty());
}

TEST_F(ExtractZipTest, OverwritesNamedFilesAndLeavesOthers) {
  test::write_text(destination() / "keep.txt", "mine");
  test::write_text(destination() / "dir/file.txt", "a much longer old content");
  ASSERT_TRUE(extract_zip(write_archive(ZipWriter().add_file("dir/file.txt", "new", 8)), destination()).ok());
  EXPECT_EQ(read_text(destination() / "dir/file.txt"), "new");
  EXPECT_EQ(read_text(destination() / "keep.txt"), "mine");
}

TEST_F(ExtractZipTest, SkipsNamesThatWouldLeaveTheDestination) {
  ASSERT_TRUE(extract_zip(zip_fixture("python_traversal.zip"), destination()).ok());
  EXPECT_EQ(listing(dir_.path()), (std::set<std::string>{"out/", "out/ok.txt"}));

  ZipWriter writer;
  for (const char* name : {"../up.txt", "..\\up.txt", "a/../../up.txt", "/abs.txt", "\\abs.txt", "C:/abs.txt", "C:abs.txt",
                           "a/b:c.txt", "..", "."})
    writer.add_file(name, "bad");
  writer.add_file(std::string("nul\0.txt", 8), "bad").add_file("fine.txt", "ok");
  // "." and doubled separators name nothing: these stay inside and are extracted.
  writer.add_file("./dot.txt", "dot").add_file("a//b.txt", "b").add_file(".\\c\\.\\d.txt", "d");
  ASSERT_TRUE(extract_zip(write_archive(writer), destination()).ok());
  EXPECT_EQ(listing(dir_.path()), (std::set<std::string>{"archive.zip", "out/", "out/ok.txt", "out/fine.txt", "out/dot.txt", "out/a/",
                                                         "out/a/b.txt", "out/c/", "out/c/d.txt"}));
  EXPECT_EQ(read_text(destination() / "dot.txt"), "dot");
}

TEST_F(ExtractZipTest, StopsAtAnEncryptedEntryKeepingEarlierOnes) {
  Status status = extract_zip(zip_fixture("infozip_encrypted_third.zip"), destination());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "unsupported Zip archive: Password required to decrypt file");
  EXPECT_EQ(listing(destination()), (std::set<std::string>{"jre/", "jre/bin/", "jre/bin/java.exe", "jre/release"}));
}

TEST_F(ExtractZipTest, KeepsWhatWasDecodedBeforeDamage) {
  std::string text = test::sample_text(40000);
  std::string deflated = test::deflate_raw(text);
  std::string damaged = deflated;
  for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] = '\xFF';
  Status status = extract_zip(write_archive(ZipWriter().add({.name = "a.txt", .data = text, .method = 8, .compressed = damaged})),
                              destination());
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.message() == "corrupt deflate stream" || status.message() == "Invalid checksum") << status.message();
  // The bytes before the damaged part decode as they were; what follows may be garbage.
  std::string written = read_text(destination() / "a.txt");
  ASSERT_GE(written.size(), 8192u);
  EXPECT_LE(written.size(), text.size());
  EXPECT_TRUE(written.compare(0, 8192, text, 0, 8192) == 0);

  std::string flipped = text;
  flipped[30000] ^= 1;
  status = extract_zip(write_archive(ZipWriter().add({.name = "b.txt", .data = text, .compressed = flipped})), destination());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Invalid checksum");
  EXPECT_TRUE(read_text(destination() / "b.txt") == flipped);
}

TEST_F(ExtractZipTest, NeverWritesPastTheDeclaredSize) {
  std::string zeros(1 << 20, '\0');
  Status status = extract_zip(write_archive(ZipWriter().add({.name = "bomb", .data = zeros, .method = 8, .uncompressed_size = 100})),
                              destination());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Entry data is longer than its declared size");
  EXPECT_LE(fs::file_size(destination() / "bomb"), 100u);
}

TEST_F(ExtractZipTest, RefusesWhatIsNoArchiveWithoutMakingTheDestination) {
  test::write_text(dir_ / "empty.zip", "");
  for (const fs::path& archive : {zip_fixture("not_a_zip.html"), dir_ / "empty.zip"}) {
    Status status = extract_zip(archive, destination());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "invalid Zip archive: Could not find EOCD");
  }
  Status missing = extract_zip(dir_ / "missing.zip", destination());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "No such file or directory");
  EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(ExtractZipTest, ReportsFoldersItCannotMake) {
  test::write_text(dir_ / "blocker", "a file where a folder should be");
  Status status = extract_zip(write_archive(ZipWriter().add_file("a.txt", "x")), dir_ / "blocker" / "out");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Not a directory");

  status = extract_zip(write_archive(ZipWriter().add_file("a", "file").add_file("a/b.txt", "x")), destination());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(read_text(destination() / "a"), "file");
}

// The bytes of a small entry stay in the stream's buffer until the file is closed; a device
// that is full refuses them only then. That close is the write that failed.
TEST_F(ExtractZipTest, AFileThatCannotBeClosedIsAFailedWrite) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // The destination itself may be reached through a link; the entry "full" is then the device.
  fs::create_directory_symlink("/dev", dir_ / "devices");
  Status status = extract_zip(write_archive(ZipWriter().add_file("full", "a few bytes")), dir_ / "devices");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "No space left on device");
}

// A link standing in the destination where a file or folder of the archive goes is replaced,
// never written through.
TEST_F(ExtractZipTest, LinksInTheWayAreReplacedNotWrittenThrough) {
  const fs::path outside = dir_ / "outside";
  const struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"a link to an outside file under the name of a file",
       [&] {
         fs::create_directories(destination() / "lib");
         fs::create_symlink(outside / "file.txt", destination() / "lib" / "file.txt");
       }},
      {"a link to an outside folder under the name of a folder",
       [&] { fs::create_directory_symlink(outside, destination() / "lib"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(destination());
    fs::remove_all(outside);
    test::write_text(outside / "file.txt", "outside");
    fs::create_directories(destination());
    c.arrange();

    ASSERT_TRUE(extract_zip(write_archive(ZipWriter().add_file("lib/file.txt", "from the archive")), destination()).ok());
    EXPECT_EQ(listing(destination()), (std::set<std::string>{"lib/", "lib/file.txt"}));
    EXPECT_FALSE(fs::is_symlink(destination() / "lib"));
    EXPECT_FALSE(fs::is_symlink(destination() / "lib" / "file.txt"));
    EXPECT_EQ(read_text(destination() / "lib" / "file.txt"), "from the archive");
    EXPECT_EQ(listing(outside), (std::set<std::string>{"file.txt"}));
    EXPECT_EQ(read_text(outside / "file.txt"), "outside");
  }
}

// A few kilobytes of compressed zeros unpack to gigabytes: one archive may write so much and no
// more, and what it wrote goes when it tries.
TEST_F(ExtractZipTest, AnArchiveMayUnpackSoMuchAndNoMore) {
  const std::string half(64 * 1024, '\0');
  const std::uint64_t limit = 2 * half.size();
  ASSERT_TRUE(extract_zip(write_archive(ZipWriter().add_file("a", half, 8).add_file("b/c", half, 8)), dir_ / "fits", limit).ok());

  test::write_text(destination() / "mine.txt", "mine");
  Status status = extract_zip(
      write_archive(ZipWriter().add_file("a", half, 8).add_file("b/c", half, 8).add_file("d/e", "1", 8)), destination(), limit);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "the archive unpacks to more than 128 KiB");
  EXPECT_EQ(listing(destination()), (std::set<std::string>{"mine.txt"}));
}

}  // namespace
}  // namespace kv
