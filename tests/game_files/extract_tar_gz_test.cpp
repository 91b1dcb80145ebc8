#include "game_files/extract_tar_gz.hpp"

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include "game_files/archive_output.hpp"
#include "support/temp_dir.hpp"
#include "support/tar_writer.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TarWriter;

// Every path under `folder`, relative, folders ending in "/", links marked "@".
std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(item.path(), folder).generic_string();
    if (item.is_symlink()) name += "@";
    names.insert(item.is_directory() ? name + "/" : name);
  }
  return names;
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ExtractTarGzTest : public ::testing::Test {
 protected:
  fs::path write_archive(const TarWriter& writer) { return write_bytes(writer.build()); }
  fs::path write_bytes(const std::string& bytes) {
    fs::path path = dir_ / "archive.tar.gz";
    test::write_text(path, bytes);
    return path;
  }
  fs::path destination() const { return dir_ / "out"; }

  test::TempDir dir_;
};

TEST_F(ExtractTarGzTest, FilesComeOutWithTheirExecutePermissionOnly) {
  const fs::path archive = write_archive(TarWriter()
                                             .add_folder("jdk-21-jre/")
                                             .add_folder("jdk-21-jre/bin/")
                                             .add_file("jdk-21-jre/bin/java", "elf", 0755)
                                             .add_file("./jdk-21-jre/lib/modules", "modules", 0600)
                                             .add_file("jdk-21-jre/lib/jspawnhelper", "helper", 04755)
                                             .add_folder("jdk-21-jre/empty/"));
  ASSERT_TRUE(extract_tar_gz(archive, destination()).ok());
  EXPECT_EQ(listing(destination()), (std::set<std::string>{"jdk-21-jre/", "jdk-21-jre/bin/", "jdk-21-jre/bin/java",
                                                           "jdk-21-jre/lib/", "jdk-21-jre/lib/modules",
                                                           "jdk-21-jre/lib/jspawnhelper"}));
  EXPECT_EQ(read_text(destination() / "jdk-21-jre/bin/java"), "elf");
  EXPECT_TRUE(mode_of(destination() / "jdk-21-jre/bin/java") & 0100);
  EXPECT_FALSE(mode_of(destination() / "jdk-21-jre/lib/modules") & 0111);
  // The archive's other permission bits are not applied: no set-user-id, no private file.
  EXPECT_FALSE(mode_of(destination() / "jdk-21-jre/lib/jspawnhelper") & 04000);
  EXPECT_TRUE(mode_of(destination() / "jdk-21-jre/lib/modules") & 0044);
}

TEST_F(ExtractTarGzTest, NamesThatWouldLeaveTheDestinationAreSkipped) {
  const fs::path archive = write_archive(TarWriter()
                                             .add_file("../outside.txt", "x")
                                             .add_file("/abs.txt", "x")
                                             .add_file("a/../../up.txt", "x")
                                             .add_file("C:/drive.txt", "x")
                                             .add_file("ok.txt", "ok"));
  ASSERT_TRUE(extract_tar_gz(archive, destination()).ok());
  EXPECT_EQ(listing(dir_.path()), (std::set<std::string>{"archive.tar.gz", "out/", "out/ok.txt"}));
}

// The runtime's notices are links to one file; links become copies of files from the same
// archive, and nothing that leaves it, or is not a file of it, is followed. A link that cannot
// be copied is skipped.
TEST_F(ExtractTarGzTest, LinksBecomeCopiesOfFilesFromTheSameArchive) {
  test::write_text(dir_ / "secret.txt", "outside");
  const fs::path archive = write_archive(TarWriter()
                                             .add_symlink("jre/legal/java.sql/LICENSE", "../java.base/LICENSE")
                                             .add_file("jre/legal/java.base/LICENSE", "GPL")
                                             .add_hardlink("jre/bin/keytool", "jre/bin/java")
                                             .add_file("jre/bin/java", "elf", 0755)
                                             .add_symlink("jre/lib/chain", "../legal/java.sql/LICENSE")
                                             .add_symlink("jre/lib/absolute", (dir_ / "secret.txt").string())
                                             .add_symlink("jre/lib/escape", "../../secret.txt")
                                             .add_symlink("jre/lib/folder", "../bin")
                                             .add_symlink("jre/lib/missing", "nothing")
                                             .add_symlink("jre/legal", "bin/java"));  // a folder of the archive
  ASSERT_TRUE(extract_tar_gz(archive, destination()).ok());
  EXPECT_EQ(listing(destination() / "jre"),
            (std::set<std::string>{"legal/", "legal/java.base/", "legal/java.base/LICENSE", "legal/java.sql/",
                                   "legal/java.sql/LICENSE", "bin/", "bin/java", "bin/keytool", "lib/", "lib/chain"}));
  EXPECT_EQ(read_text(destination() / "jre/legal/java.sql/LICENSE"), "GPL");
  EXPECT_EQ(read_text(destination() / "jre/lib/chain"), "GPL");
  EXPECT_EQ(read_text(destination() / "jre/bin/keytool"), "elf");
}

// What stands in the destination before the archive comes is never a way out of it: a link in
// the way of a file or folder of the archive is replaced, not written through, and a link entry
// copies only what this archive wrote.
TEST_F(ExtractTarGzTest, NothingStandingInTheDestinationLeadsOutOfIt) {
  const fs::path outside = dir_ / "outside";
  const struct Case {
    const char* what;
    std::function<void()> arrange;  // what stands in the destination
    TarWriter archive;
    std::set<std::string> expected;  // the destination's listing afterwards
  } cases[] = {
      {"a link to an outside file under the name of an archive file",
       [&] { fs::create_symlink(outside / "file.txt", destination() / "jre" / "release"); },
       TarWriter().add_file("jre/release", "JAVA_VERSION"),
       {"jre/", "jre/release"}},
      {"a link to an outside folder under the name of an archive folder",
       [&] { fs::create_directory_symlink(outside, destination() / "jre" / "lib"); },
       TarWriter().add_file("jre/lib/file.txt", "from the archive"),
       {"jre/", "jre/lib/", "jre/lib/file.txt"}},
      {"a link to an outside file under the name of a link entry",
       [&] { fs::create_symlink(outside / "file.txt", destination() / "jre" / "NOTICE"); },
       TarWriter().add_file("jre/LICENSE", "GPL").add_symlink("jre/NOTICE", "LICENSE"),
       {"jre/", "jre/LICENSE", "jre/NOTICE"}},
      {"a file that the archive did not write, named by link entries",
       [&] { test::write_text(destination() / "jre" / "mine.txt", "mine"); },
       TarWriter()
           .add_file("jre/release", "JAVA_VERSION")
           .add_symlink("jre/symbolic", "mine.txt")
           .add_hardlink("jre/hard", "jre/mine.txt"),
       {"jre/", "jre/mine.txt", "jre/release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(destination());
    fs::remove_all(outside);
    test::write_text(outside / "file.txt", "outside");
    fs::create_directories(destination() / "jre");
    c.arrange();

    Status status = extract_tar_gz(write_archive(c.archive), destination());
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(listing(destination()), c.expected);
    EXPECT_EQ(listing(outside), (std::set<std::string>{"file.txt"}));
    EXPECT_EQ(read_text(outside / "file.txt"), "outside");
  }
  EXPECT_EQ(read_text(destination() / "jre" / "mine.txt"), "mine");
}

// Tens of kilobytes of zeros unpack to gigabytes: one archive may write so much and no more.
TEST_F(ExtractTarGzTest, AnArchiveMayUnpackSoMuchAndNoMore) {
  const std::string half(64 * 1024, '\0');
  const std::uint64_t limit = 2 * half.size();
  const struct Case {
    const char* what;
    TarWriter archive;
    bool fits;
  } cases[] = {
      {"files up to the limit", TarWriter().add_file("jre/a", half).add_file("jre/b", half), true},
      {"files beyond it", TarWriter().add_file("jre/a", half).add_file("jre/b", half).add_file("jre/c", "1"), false},
      {"copies of links beyond it", TarWriter().add_file("jre/a", half).add_hardlink("jre/b", "jre/a").add_symlink("jre/c", "a"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(destination());
    test::write_text(destination() / "mine.txt", "mine");
    Status status = extract_tar_gz(write_archive(c.archive), destination(), limit);
    if (c.fits) {
      EXPECT_TRUE(status.ok()) << status.message();
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "the archive unpacks to more than 128 KiB");
    // What the archive wrote is gone; what stood there before stays.
    EXPECT_EQ(listing(destination()), (std::set<std::string>{"mine.txt"}));
  }
  // A destination that the archive made goes with it.
  fs::remove_all(destination());
  Status status = extract_tar_gz(write_archive(cases[1].archive), destination(), limit);
  ASSERT_FALSE(status.ok());
  EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(ExtractTarGzTest, AnExistingFileIsOverwrittenAndOthersAreLeftAlone) {
  test::write_text(destination() / "a.txt", "a much longer old content");
  test::write_text(destination() / "mine.txt", "mine");
  ASSERT_TRUE(extract_tar_gz(write_archive(TarWriter().add_file("a.txt", "new")), destination()).ok());
  EXPECT_EQ(read_text(destination() / "a.txt"), "new");
  EXPECT_EQ(read_text(destination() / "mine.txt"), "mine");
}

TEST_F(ExtractTarGzTest, AnEmptyArchiveCreatesTheDestination) {
  ASSERT_TRUE(extract_tar_gz(write_archive(TarWriter()), destination()).ok());
  EXPECT_TRUE(fs::is_directory(destination()));
}

TEST_F(ExtractTarGzTest, WhatIsNotAnArchiveFailsBeforeAnythingIsWritten) {
  for (const std::string& bytes : {std::string("<html>Service unavailable</html>"), std::string()}) {
    Status status = extract_tar_gz(write_bytes(bytes), destination());
    ASSERT_FALSE(status.ok());
    EXPECT_FALSE(status.message().empty());
    EXPECT_FALSE(fs::exists(destination()));
  }
  Status missing = extract_tar_gz(dir_ / "missing.tar.gz", destination());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("No such file or directory"), std::string::npos) << missing.message();
}

TEST_F(ExtractTarGzTest, ACutArchiveFailsAndKeepsWhatCameBefore) {
  std::mt19937 random(7);  // data that does not compress, so that the cut falls inside it
  std::string big(200000, '\0');
  for (char& c : big) c = static_cast<char>(random());
  const std::string whole = TarWriter().add_file("first.txt", "first").add_file("big.bin", big).build();
  Status status = extract_tar_gz(write_bytes(whole.substr(0, whole.size() * 2 / 3)), destination());
  ASSERT_FALSE(status.ok());
  EXPECT_FALSE(status.message().empty());
  EXPECT_EQ(read_text(destination() / "first.txt"), "first");
}

// Archives of real size whose entries hold nothing but zeros, built without holding them: a
// tar stream after its first header is all zeros, and gzip members may follow one another, so
// one compressed mebibyte of zeros is repeated as often as needed.
class ZeroArchive {
 public:
  // An entry that declares `declared` bytes and carries `present` of them (fewer: the archive
  // is cut there and nothing follows).
  ZeroArchive& add(const std::string& name, std::uint64_t declared, std::optional<std::uint64_t> present = {}) {
    stream_ += gzip(header(name, declared));
    const std::uint64_t carried = present.value_or(declared);
    const bool whole = carried == declared;
    add_zeros(whole ? carried + (512 - declared % 512) % 512 : carried);
    ended_ = !whole;
    return *this;
  }
  void write(const fs::path& path) {
    if (!ended_) add_zeros(1024);  // the end-of-archive blocks
    ended_ = true;
    test::write_text(path, stream_);
  }

 private:
  static std::string gzip(const std::string& bytes) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }
  // A ustar header of a plain file.
  static std::string header(const std::string& name, std::uint64_t size) {
    std::string h(512, '\0');
    h.replace(0, name.size(), name);
    const auto octal = [&h](std::size_t at, std::size_t width, std::uint64_t value) {
      char text[32];
      std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
      h.replace(at, width - 1, text);
    };
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, size);
    octal(136, 12, 0);
    h[156] = '0';
    h.replace(257, 8, std::string("ustar\0" "00", 8));
    h.replace(148, 8, std::string(8, ' '));
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    octal(148, 7, sum);
    return h;
  }
  void add_zeros(std::uint64_t count) {
    static const std::string mebibyte = gzip(std::string(std::size_t{1} << 20, '\0'));
    for (; count >= (1u << 20); count -= 1u << 20) stream_ += mebibyte;
    if (count > 0) stream_ += gzip(std::string(count, '\0'));
  }

  std::string stream_;
  bool ended_ = false;
};

// The default bound admits a runtime of more than a gibibyte (real ones stay under one): it
// is written whole.
TEST_F(ExtractTarGzTest, TheDefaultBoundAdmitsAnArchiveOfMoreThanAGibibyte) {
  const std::uint64_t size = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);
  const fs::path archive = dir_ / "large.tar.gz";
  ZeroArchive().add("jre/lib/modules", size).add("jre/bin/java", 4096).write(archive);
  Status status = extract_tar_gz(archive, destination());
  const std::uint64_t written = fs::exists(destination() / "jre/lib/modules") ? fs::file_size(destination() / "jre/lib/modules") : 0;
  fs::remove_all(destination());  // a gibibyte less on the disk before anything is compared
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(written, size);
}

// An entry that declares more than the archive may still write is refused before its data is
// read; one that declares just as much is not (it fails here only for being cut short).
TEST_F(ExtractTarGzTest, TheDefaultBoundRefusesWhatDeclaresJustPastIt) {
  const std::uint64_t mebibyte = std::uint64_t{1} << 20;
  const struct Case {
    const char* what;
    std::function<void(ZeroArchive&)> build;
    bool past;
  } cases[] = {
      {"one entry just past the bound", [](ZeroArchive& a) { a.add("jre/lib/modules", kUnpackLimit + 1, 0); }, true},
      {"one entry at the bound", [](ZeroArchive& a) { a.add("jre/lib/modules", kUnpackLimit, 4096); }, false},
      {"entries that pass it together",
       [&](ZeroArchive& a) { a.add("jre/a", mebibyte).add("jre/lib/modules", kUnpackLimit - mebibyte + 1, 0); }, true},
      {"entries that reach it together",
       [&](ZeroArchive& a) { a.add("jre/a", mebibyte).add("jre/lib/modules", kUnpackLimit - mebibyte, 4096); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(destination());
    test::write_text(destination() / "mine.txt", "mine");
    ZeroArchive archive;
    c.build(archive);
    archive.write(dir_ / "bounded.tar.gz");
    Status status = extract_tar_gz(dir_ / "bounded.tar.gz", destination());
    ASSERT_FALSE(status.ok());
    if (c.past) {
      EXPECT_EQ(status.message(), "the archive unpacks to more than 4 GiB");
      EXPECT_EQ(listing(destination()), (std::set<std::string>{"mine.txt"}));
    } else {
      EXPECT_NE(status.message(), "the archive unpacks to more than 4 GiB");
    }
  }
}

}  // namespace
}  // namespace kv
