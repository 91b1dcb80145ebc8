/*
 * Tests ZipArchive on archives built in memory, patched and written to disk, plus a few recorded
 * fixtures. The fixture writes each byte string to a fresh numbered file and opens it through
 * ZipArchive::open, which takes a path. Helpers then open an entry and read it to the end,
 * returning the first error met. Most cases break one field at an offset counted back from the end
 * record or forward from a found signature, and compare the exact message. Together they cover
 * name decoding, directory and extra-field checks, ZIP64 records, each compression method, and
 * checks on checksum and size.
 */
#include "game_files/zip_reader.hpp"

#include <array>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/zip_writer.hpp"

namespace kv {
namespace {

using test::extra_field;
using test::le;
using test::zip_fixture;
using test::ZipWriter;
using test::ZipWriterEntry;

// The end of central directory record is 22 bytes when the archive has no comment, and ZipWriter
// writes none here, so the record starts exactly this far from the end.
constexpr std::size_t kEndRecordSize = 22;

class ZipReaderTest : public ::testing::Test {
 protected:
  // A running count names each file, so archives made within one test never overwrite one another.
  Result<ZipArchive> open_bytes(const std::string& bytes) {
    auto path = dir_ / ("archive" + std::to_string(count_++) + ".zip");
    test::write_text(path, bytes);
    return ZipArchive::open(path);
  }

  // The open error of the archive, or of its first entry when the archive opens.
  std::string first_error(const std::string& bytes) {
    auto archive = open_bytes(bytes);
    if (!archive) return archive.message();
    auto reader = archive->open_entry(0);
    if (!reader) return reader.message();
    // An empty string means the archive opened and entry 0 was read through without error.
    auto data = test::read_all(**reader);
    return data.ok() ? "" : data.message();
  }

  // Decodes one entry written with `entry`.
  Result<std::string> decode(const ZipWriterEntry& entry) {
    // A second file follows the entry under test, so a decoder reading past its own compressed
    // bytes would run into that file's local header.
    auto archive = open_bytes(ZipWriter().add(entry).add_file("next.txt", "after").build());
    if (!archive) return archive.error();
    auto reader = archive->open_entry(0);
    if (!reader) return reader.error();
    return test::read_all(**reader);
  }

  test::TempDir dir_;
  int count_ = 0;
};

// Overwrites bytes in place starting at `at`, keeping the length, so later offsets in the archive
// stay valid.
std::string patched(std::string bytes, std::size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

// Builds two entries, so RefusesBadDirectories can find a second central directory header.
std::string one_file_archive() { return ZipWriter().add_file("a.txt", "alpha").add_file("b.txt", "beta").build(); }

TEST_F(ZipReaderTest, DecodesNamesByFlagUnicodeFieldOrCodePage437) {
  struct Case {
    std::string raw;
    std::uint16_t flags;
    std::string extra;
    std::string expected;
  };
  // Without flag 0x0800 the raw bytes are read as code page 437. With the flag they are read as
  // UTF-8, and bad sequences become U+FFFD. A Unicode path extra field overrides both. raw_name
  // always keeps the stored bytes.
  const Case cases[] = {
      {"caf\x82.txt", 0, "", "café.txt"},
      {"\xC9\xCD\xBB", 0, "", "╔═╗"},
      {"Über.txt", 0x0800, "", "Über.txt"},
      {"a\xFF" "b\xE2\x82", 0x0800, "", "a\uFFFDb\uFFFD"},
      {"\x9A" "ber.txt", 0, test::unicode_path_field("\x9A" "ber.txt", "Über.txt"), "Über.txt"},
      {"x.txt", 0x0800, test::unicode_path_field("x.txt", "Юникод.txt"), "Юникод.txt"},
  };
  for (const Case& c : cases) {
    auto archive = open_bytes(ZipWriter().add({.name = c.raw, .data = "x", .flags = c.flags, .extra = c.extra}).build());
    ASSERT_TRUE(archive.ok()) << archive.message();
    EXPECT_EQ(archive->entry(0).name, c.expected);
    EXPECT_EQ(archive->entry(0).raw_name, c.raw);
  }

  // Info-ZIP here stores the name's UTF-8 bytes without the flag; 7-Zip sets the flag.
  auto info_zip = ZipArchive::open(zip_fixture("infozip_cp437_name.zip"));
  ASSERT_TRUE(info_zip.ok()) << info_zip.message();
  // Without the flag the bytes are taken as code page 437 even when they form valid UTF-8.
  EXPECT_EQ(info_zip->entry(0).name, "├£ber.txt");
  auto seven_zip = ZipArchive::open(zip_fixture("7zz_utf8_name.zip"));
  ASSERT_TRUE(seven_zip.ok()) << seven_zip.message();
  EXPECT_EQ(seven_zip->entry(0).name, "Über.txt");
}

TEST_F(ZipReaderTest, RefusesBadDirectories) {
  std::string plain = one_file_archive();
  // Offsets within the end record: +4 disk number, +8 and +10 entry counts, +12 directory size,
  // +16 directory offset, +20 comment length.
  std::size_t end = plain.size() - kEndRecordSize;
  std::size_t directory = plain.find("PK\x01\x02");
  // The search starts 4 bytes past the first signature so it finds the second entry's header.
  std::size_t second_header = plain.find("PK\x01\x02", directory + 4);
  std::string zip64 = ZipWriter().use_zip64().add_file("a.txt", "alpha").build();
  // A ZIP64 archive ends with the 56-byte ZIP64 end record, the 20-byte locator and the 22-byte
  // end record, so both are counted back from the file's end.
  std::size_t end64 = zip64.size() - kEndRecordSize - 20 - 56;
  std::size_t locator = zip64.size() - kEndRecordSize - 20;
  // The data is passed as already compressed, so entries with method 99 still have bytes to point
  // at.
  auto entry_with_extra = [](std::string extra, std::uint16_t method = 0) {
    return ZipWriter().add({.name = "a.txt", .data = "alpha", .method = method, .compressed = "alpha", .extra = extra}).build();
  };
  // NTFS extra payload: 4 reserved bytes, attribute tag 1, attribute size 24, then three 8-byte
  // times. Patching at 4 changes the tag and at 6 the size.
  std::string ntfs_times = le(0, 4) + le(1, 2) + le(24, 2) + std::string(24, '\0');

  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  // In the ZIP64 end record, +4 holds its size counted after those 12 bytes (a whole record gives
  // 44). 20 is too small, and 60 runs past the 56 bytes before the locator. +24 is the entry count
  // on this disk, set to differ from the total. The locator's +16 is the number of disks. Writing
  // 3 into both end-record counts claims more entries than the two-entry directory holds.
  const Case cases[] = {
      {"empty file", "", "invalid Zip archive: Could not find EOCD"},
      {"HTML page", test::read_text(zip_fixture("not_a_zip.html")), "invalid Zip archive: Could not find EOCD"},
      {"comment past the end", patched(plain, end + 20, le(40, 2)), "invalid Zip archive: EOCD comment exceeds file boundary"},
      {"second disk", patched(plain, end + 4, le(1, 2)), "unsupported Zip archive: Multi-disk ZIP files are not supported"},
      {"directory offset past the end", patched(plain, end + 16, le(0xFFFFF0, 4)),
       "invalid Zip archive: Invalid central directory size or offset"},
      {"directory larger than the file", patched(plain, end + 12, le(0xFFFFF0, 4)),
       "invalid Zip archive: Invalid central directory size or offset"},
      {"more entries than the directory can hold", patched(plain, end + 8, le(3, 2) + le(3, 2)),
       "invalid Zip archive: Invalid central directory size or offset"},
      {"no directory header where it should be", patched(plain, directory, "XX"), "invalid Zip archive: No CDFH found"},
      {"broken second header", patched(plain, second_header, "XX"), "invalid Zip archive: Invalid Central Directory header"},
      {"ZIP64 locator names a second disk", patched(zip64, locator + 16, le(2, 4)),
       "unsupported Zip archive: Multi-disk ZIP files are not supported"},
      {"no ZIP64 end record", patched(zip64, end64, "XX"), "invalid Zip archive: Could not find EOCD64"},
      {"short ZIP64 end record", patched(zip64, end64 + 4, le(20, 8)), "invalid Zip archive: Low EOCD64 record size"},
      {"ZIP64 end record over the locator", patched(zip64, end64 + 4, le(60, 8)),
       "invalid Zip archive: EOCD64 extends beyond EOCD64 locator"},
      {"ZIP64 entry counts differ", patched(zip64, end64 + 24, le(2, 8)),
       "invalid Zip archive: Invalid EOCD64: inconsistent number of files"},
      {"ZIP64 field too short",
       ZipWriter().add({.name = "a.txt", .data = "alpha", .uncompressed_size = 0xFFFFFFFF, .extra = extra_field(0x0001, le(5, 4))}).build(),
       "invalid Zip archive: ZIP64 extra-data field is the wrong length"},
      {"Unicode field with another name's CRC", entry_with_extra(test::unicode_path_field("a.txt", "b.txt", 1234)),
       "invalid Zip archive: CRC32 checksum failed on Unicode extra field"},
      {"Unicode field too small", entry_with_extra(extra_field(0x7075, "\x01\x02")),
       "invalid Zip archive: Unicode extra field is too small"},
      {"Unicode field not UTF-8", entry_with_extra(test::unicode_path_field("a.txt", "\xC3(")), "invalid Zip archive: Invalid UTF-8"},
      {"timestamps of unknown kinds", entry_with_extra(extra_field(0x5455, "\x09" + le(0, 4))),
       "unsupported Zip archive: found unsupported timestamps in the extended timestamp header"},
      {"more timestamps than flagged", entry_with_extra(extra_field(0x5455, "\x01" + le(0, 4) + le(0, 4))),
       "invalid Zip archive: flags and len don't match in extended timestamp field"},
      {"NTFS field of another length", entry_with_extra(extra_field(0x000a, ntfs_times + "x")),
       "unsupported Zip archive: NTFS extra field has an unsupported length"},
      {"NTFS attribute of another tag", entry_with_extra(extra_field(0x000a, patched(ntfs_times, 4, le(2, 2)))),
       "unsupported Zip archive: NTFS extra field has an unsupported attribute tag"},
      {"NTFS attribute of another size", entry_with_extra(extra_field(0x000a, patched(ntfs_times, 6, le(16, 2)))),
       "unsupported Zip archive: NTFS extra field has an unsupported attribute size"},
      {"AES field of another length", entry_with_extra(extra_field(0x9901, le(2, 2) + "AE" + "\x03" + le(8, 2) + "x"), 99),
       "invalid Zip archive: AES extra data field has an unsupported length"},
      {"AES vendor version 3", entry_with_extra(extra_field(0x9901, le(3, 2) + "AE" + "\x03" + le(8, 2)), 99),
       "invalid Zip archive: Invalid AES vendor version"},
      {"AES vendor not AE", entry_with_extra(extra_field(0x9901, le(2, 2) + "XY" + "\x03" + le(8, 2)), 99),
       "invalid Zip archive: Invalid AES vendor"},
      {"AES strength 4", entry_with_extra(extra_field(0x9901, le(2, 2) + "AE" + "\x04" + le(8, 2)), 99),
       "invalid Zip archive: Invalid AES encryption strength"},
      {"AES method without AES field", entry_with_extra("", 99), "invalid Zip archive: AES encryption without AES extra data field"},
  };
  // Every case must fail at open time, not only when an entry is read.
  for (const Case& c : cases) {
    auto archive = open_bytes(c.bytes);
    ASSERT_FALSE(archive.ok()) << c.what;
    EXPECT_EQ(archive.message(), c.error) << c.what;
  }

  // A missing path is reported with the system's own error text.
  auto missing = ZipArchive::open(dir_ / "missing.zip");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "No such file or directory");
}

// Plain archives whose last directory bytes look like a ZIP64 locator (and record), as an entry
// name or an extra field can hold any bytes. Other readers open them; so must this one.
TEST_F(ZipReaderTest, BytesThatOnlyLookLikeZip64RecordsAreNotTakenForThem) {
  const std::string locator_sig("PK\x06\x07", 4);
  const std::string record_sig("PK\x06\x06", 4);
  // The locator's 20 bytes: signature, disk of the record, its offset, number of disks.
  auto locator = [&](std::uint32_t disk, std::uint64_t offset, std::uint32_t disks) {
    // ZIP values are little-endian, so le writes each field with the byte width the record uses.
    return locator_sig + le(disk, 4) + le(offset, 8) + le(disks, 4);
  };
  // A ZIP64 end record that names 7 entries, where the end record says 1.
  const std::string record = record_sig + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(7, 8) + le(7, 8) +
                             le(0, 8) + le(0, 8);
  // A real ZIP64 end record without extensible data is 56 bytes, so this one sits exactly where a
  // reader would look for one.
  ASSERT_EQ(record.size(), 56u);
  // This ID differs from every extra-field ID the checks above use.
  const std::uint16_t unknown_field = 0x4b56;

  struct Case {
    const char* what;
    ZipWriterEntry last;
  };
  const Case cases[] = {
      // The locator read from a name names disk "0123": once refused as multi-disk.
      {"locator signature in a name", {.name = "notes/" + locator_sig + "0123456789ab.txt", .data = "n"}},
      // A locator on disk 0 naming no record: once "Could not find EOCD64".
      {"locator in an extra field", {.name = "b.txt", .data = "b", .extra = extra_field(unknown_field, locator(0, 0, 1))}},
      // A record right before a locator, not matching the end record: once "inconsistent".
      {"record and locator in an extra field",
       {.name = "c.txt", .data = "c", .extra = extra_field(unknown_field, record + locator(0, 0, 1))}},
  };
  for (const Case& c : cases) {
    // The trap entry comes last, so its name or extra field is the last part of its directory
    // header and ends right before the end record.
    const std::string bytes = ZipWriter().add_file("a.txt", "alpha").add(c.last).build();
    // The trap sits right before the end record, where a real locator would be.
    ASSERT_EQ(bytes.compare(bytes.size() - kEndRecordSize - 20, 4, locator_sig), 0) << c.what;
    auto archive = open_bytes(bytes);
    ASSERT_TRUE(archive.ok()) << c.what << ": " << archive.message();
    // Opening must also give both entries, with the last one's name and data intact.
    ASSERT_EQ(archive->size(), 2u) << c.what;
    EXPECT_EQ(archive->entry(1).raw_name, c.last.name) << c.what;
    auto reader = archive->open_entry(1);
    ASSERT_TRUE(reader.ok()) << c.what << ": " << reader.message();
    EXPECT_EQ(test::read_all(**reader).value(), c.last.data) << c.what;
  }

  // Where the end record leaves the values to a ZIP64 record, a bad one is still refused.
  ZipWriterEntry refused{.name = "notes/" + locator_sig + "0123456789ab.txt", .data = "n"};
  std::string needs_zip64 = ZipWriter().add(refused).build();
  // Both 2-byte entry counts at +8 become 0xFFFF, which sends the reader to a ZIP64 record. The
  // locator-looking bytes in the name are then read as real and refused as multi-disk.
  needs_zip64.replace(needs_zip64.size() - kEndRecordSize + 8, 4, le(0xFFFF, 2) + le(0xFFFF, 2));
  auto archive = open_bytes(needs_zip64);
  ASSERT_FALSE(archive.ok());
  EXPECT_EQ(archive.message(), "unsupported Zip archive: Multi-disk ZIP files are not supported");
}

// The fixture holds 7 entries. The loop then covers each pair of ZIP64 on or off and with or
// without a leading script. The script shifts every offset, so entries must still be found behind
// it. Entry 1 is deflated, and its sizes are checked against a raw deflate of "gamma".
TEST_F(ZipReaderTest, ReadsZip64AndArchivesBehindAStub) {
  auto info_zip = ZipArchive::open(zip_fixture("infozip_zip64.zip"));
  ASSERT_TRUE(info_zip.ok()) << info_zip.message();
  EXPECT_EQ(info_zip->size(), 7u);
  auto modules = test::read_zip_entry(zip_fixture("infozip_zip64.zip"), "jre/lib/modules.txt");
  ASSERT_TRUE(modules.ok()) << modules.message();
  EXPECT_EQ(modules->size(), 460u);

  std::string stub = "#!/bin/sh\necho self-extracting\nexit 0\n";
  for (bool zip64 : {false, true}) {
    for (const std::string& prefix : {std::string(), stub}) {
      auto archive = open_bytes(ZipWriter().use_zip64(zip64).prefix(prefix).add_file("a.txt", "alpha").add_file("b/c.txt", "gamma", 8).build());
      ASSERT_TRUE(archive.ok()) << archive.message();
      ASSERT_EQ(archive->size(), 2u);
      EXPECT_EQ(archive->entry(1).compressed_size, test::deflate_raw("gamma").size());
      EXPECT_EQ(archive->entry(1).uncompressed_size, 5u);
      auto reader = archive->open_entry(1);
      ASSERT_TRUE(reader.ok()) << reader.message();
      auto data = test::read_all(**reader);
      ASSERT_TRUE(data.ok()) << data.message();
      EXPECT_EQ(*data, "gamma") << "zip64 " << zip64 << ", stub " << !prefix.empty();
    }
  }
}

TEST_F(ZipReaderTest, RefusesEntriesItCannotOpen) {
  // AES extra payload: vendor version 2, vendor "AE", strength 3, then the actual method 8.
  std::string aes = extra_field(0x9901, le(2, 2) + "AE" + "\x03" + le(8, 2));
  std::string plain = one_file_archive();
  // In a central header, +20 is the compressed size and +42 the local header offset; the cases
  // below patch those fields.
  std::size_t directory = plain.find("PK\x01\x02");
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"traditional encryption", ZipWriter().add({.name = "a", .data = "x", .flags = 1}).build(),
       "unsupported Zip archive: Password required to decrypt file"},
      {"method 99 with the encryption flag", ZipWriter().add({.name = "a", .method = 99, .flags = 1, .compressed = "x", .extra = aes}).build(),
       "unsupported Zip archive: Password required to decrypt file"},
      {"AES data without the encryption flag", ZipWriter().add({.name = "a", .method = 99, .compressed = "x", .extra = aes}).build(),
       "The password provided is incorrect"},
      {"unknown method", ZipWriter().add({.name = "a", .method = 42, .compressed = "x"}).build(),
       "unsupported Zip archive: Compression method not supported"},
      {"broken local header", patched(plain, 0, "XX"), "invalid Zip archive: Invalid local file header"},
      {"local header inside the directory", patched(plain, directory + 42, le(directory, 4)),
       "invalid Zip archive: A local file entry can't start after the central directory"},
      {"data running into the directory", patched(plain, directory + 20, le(1000, 4)),
       "invalid Zip archive: File data can't extend into the central directory"},
  };
  // first_error reports whichever fails first: opening the archive, opening entry 0 or reading it.
  for (const Case& c : cases) EXPECT_EQ(first_error(c.bytes), c.error) << c.what;

  // A recorded AES-encrypted archive is refused the same way as one built here.
  EXPECT_EQ(first_error(test::read_text(zip_fixture("7zz_aes.zip"))), "unsupported Zip archive: Password required to decrypt file");
}

// Method numbers: 0 stored, 8 DEFLATE, 12 bzip2, 14 LZMA, 93 Zstandard, 95 XZ. For LZMA, flag 2
// marks a stream that ends with an end marker. 100000 characters span many reads.
TEST_F(ZipReaderTest, DecodesEveryMethod) {
  std::string text = test::sample_text(100000);
  struct Case {
    const char* what;
    std::uint16_t method;
    std::uint16_t flags;
  };
  const Case cases[] = {{"stored", 0, 0},          {"DEFLATE", 8, 0},  {"bzip2", 12, 0}, {"LZMA with end marker", 14, 2},
                        {"LZMA without end marker", 14, 0}, {"Zstandard", 93, 0}, {"XZ", 95, 0}};
  for (const Case& c : cases) {
    auto data = decode({.name = "a", .data = text, .method = c.method, .flags = c.flags});
    ASSERT_TRUE(data.ok()) << c.what << ": " << data.message();
    EXPECT_EQ(*data, text) << c.what;
  }
}

// The decoders' own messages come through unchanged. Offset 2 of a ZIP LZMA header is its
// properties length, and 4 there is refused.
TEST_F(ZipReaderTest, PassesOnTheDecodersFaults) {
  std::string text = test::sample_text(20000);
  auto cut = [](std::string bytes, std::size_t keep) { return bytes.substr(0, keep); };
  std::string deflated = test::deflate_raw(text);
  std::string lzma = test::lzma_zip_compress(text, true);
  struct Case {
    const char* what;
    std::uint16_t method;
    std::string compressed;
    std::string error;
  };
  const Case cases[] = {
      {"DEFLATE cut short", 8, cut(deflated, deflated.size() / 2), "incomplete deflate stream"},
      {"DEFLATE garbage", 8, std::string(64, '\xFF'), "corrupt deflate stream"},
      {"bzip2 cut short", 12, cut(test::bzip2_compress(text), 500), "decompression not finished but EOF reached"},
      {"bzip2 garbage", 12, std::string(64, 'x'), "corrupt bzip2 stream"},
      {"LZMA cut short", 14, cut(lzma, lzma.size() / 2), "premature eof"},
      {"LZMA header of another length", 14, patched(lzma, 2, le(4, 2)), "Invalid LZMA stream"},
      {"XZ cut short", 95, cut(test::xz_compress(text), 500), "premature eof"},
      {"XZ garbage", 95, std::string(64, 'x'), "corrupt xz stream"},
      {"Zstandard cut short", 93, cut(test::zstd_compress(text), 500), "incomplete frame"},
      {"Zstandard garbage", 93, std::string(64, 'x'), "Unknown frame descriptor"},
  };
  for (const Case& c : cases) {
    auto data = decode({.name = "a", .data = text, .method = c.method, .flags = 2, .compressed = c.compressed});
    ASSERT_FALSE(data.ok()) << c.what;
    EXPECT_EQ(data.message(), c.error) << c.what;
  }
}

// The checksum is checked even for an empty deflated entry. Decoded data longer or shorter than
// the declared uncompressed size is refused with distinct messages.
TEST_F(ZipReaderTest, ChecksChecksumAndDeclaredSize) {
  struct Case {
    const char* what;
    ZipWriterEntry entry;
    std::string error;
  };
  const Case cases[] = {
      {"wrong CRC", {.name = "a", .data = "alpha", .crc32 = 1}, "Invalid checksum"},
      {"wrong CRC of an empty entry", {.name = "a", .data = "", .method = 8, .crc32 = 1}, "Invalid checksum"},
      {"stored data longer than declared", {.name = "a", .data = "alpha beta", .uncompressed_size = 3},
       "Entry data is longer than its declared size"},
      {"data shorter than declared", {.name = "a", .data = "alpha", .method = 8, .uncompressed_size = 9},
       "Entry data is shorter than its declared size"},
  };
  for (const Case& c : cases) {
    auto data = decode(c.entry);
    ASSERT_FALSE(data.ok()) << c.what;
    EXPECT_EQ(data.message(), c.error) << c.what;
  }
}

// A small entry that inflates far past its declared size is stopped at that size.
TEST_F(ZipReaderTest, StopsOutputAtTheDeclaredSize) {
  // 4 MiB of zeros compresses to very little but is declared as only 1000 bytes, for both DEFLATE
  // (8) and Zstandard (93).
  std::string zeros(4 << 20, '\0');
  for (std::uint16_t method : {8, 93}) {
    auto archive = open_bytes(ZipWriter().add({.name = "bomb", .data = zeros, .method = method, .uncompressed_size = 1000}).build());
    ASSERT_TRUE(archive.ok()) << archive.message();
    auto reader = archive->open_entry(0);
    ASSERT_TRUE(reader.ok()) << reader.message();
    std::array<std::uint8_t, 8192> buffer{};
    std::size_t handed_out = 0;
    // Starting as a success lets the loop run until a read fails or returns zero.
    Result<std::size_t> got = std::size_t{0};
    while ((got = (*reader)->read(buffer)).ok() && *got > 0) handed_out += *got;
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.message(), "Entry data is longer than its declared size");
    // No more than the declared 1000 bytes may reach the caller before the error.
    EXPECT_LE(handed_out, 1000u);
  }
}

// An entry's decoder sees its compressed bytes and not the next entry's header after them.
TEST_F(ZipReaderTest, ReadsNoMoreThanTheCompressedSize) {
  std::string text = test::sample_text(5000);
  std::string deflated = test::deflate_raw(text);
  // Only the last byte of the stream is missing, yet the decoder must report it rather than read
  // on into the next entry.
  auto data = decode({.name = "a", .data = text, .method = 8, .compressed = deflated.substr(0, deflated.size() - 1)});
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.message(), "incomplete deflate stream");

  // Three stored bytes stand in for five, and the read fails on the checksum.
  auto stored = decode({.name = "a", .data = "alpha", .compressed = "alp"});
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.message(), "Invalid checksum");
}

TEST_F(ZipReaderTest, ReadsEntriesWithDataDescriptors) {
  auto archive = ZipArchive::open(zip_fixture("infozip_streamed.zip"));
  ASSERT_TRUE(archive.ok()) << archive.message();
  for (std::size_t i = 0; i < archive->size(); ++i) {
    auto reader = archive->open_entry(i);
    ASSERT_TRUE(reader.ok()) << reader.message();
    auto data = test::read_all(**reader);
    ASSERT_TRUE(data.ok()) << archive->entry(i).name << ": " << data.message();
    // Each decoded length matches the uncompressed size the directory gives for that entry.
    EXPECT_EQ(data->size(), archive->entry(i).uncompressed_size);
  }
  // Entry 1 sets flag 0x0008, which marks sizes and CRC kept in a data descriptor after the data.
  EXPECT_EQ(archive->entry(1).flags & 0x0008, 0x0008);
}

}  // namespace
}  // namespace kv
