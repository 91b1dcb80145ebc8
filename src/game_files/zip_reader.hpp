#pragma once
// Our ZIP reader: the end records (ZIP64 included), the central directory with its extra
// fields, and each entry's data found through its local header and decoded by its method.
//
// Error texts: faults of the archive's structure start with "invalid Zip archive: " or
// "unsupported Zip archive: ", read errors of the headers with "i/o error: "; faults of an
// entry's data carry the decoder's own text, "Invalid checksum", or one of the size texts below.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "game_files/byte_source.hpp"

namespace kv {

class RandomAccessFile;
class FileRegion;

struct ZipEntry {
  std::string name;      // as text: UTF-8 (flag bit 11 or the Unicode path field) or code page 437
  std::string raw_name;  // the central directory's bytes
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t header_offset = 0;  // of the local header, from the start of the file
  bool has_aes_field = false;

  bool encrypted() const { return (flags & 0x0001) != 0; }
  // The name ends with "/" or "\".
  bool is_directory() const;
};

// One entry's decoded bytes. It reads no more than the entry's compressed size, fails as soon
// as the output passes the declared size ("Entry data is longer than its declared size"), and
// at the end checks the CRC-32 ("Invalid checksum") and the size ("Entry data is shorter than
// its declared size").
class ZipEntryReader : public ByteSource {
 public:
  ZipEntryReader(std::unique_ptr<FileRegion> compressed, const ZipEntry& entry);
  ~ZipEntryReader() override;
  Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  std::unique_ptr<FileRegion> compressed_;
  std::unique_ptr<ByteSource> decoder_;
  std::uint32_t expected_crc_;
  std::uint64_t declared_size_;
  std::uint32_t crc_ = 0;
  std::uint64_t produced_ = 0;
  bool finished_ = false;
};

class ZipArchive {
 public:
  // Opens the file (failing with the system's error text) and reads its directory.
  static Result<ZipArchive> open(const std::filesystem::path& path);

  std::size_t size() const { return entries_.size(); }
  // Entries in the order of the central directory.
  const ZipEntry& entry(std::size_t index) const { return entries_.at(index); }

  // Refuses encrypted entries ("unsupported Zip archive: Password required to decrypt file"),
  // entries with AES data ("The password provided is incorrect"), unknown methods
  // ("unsupported Zip archive: Compression method not supported") and bad local headers.
  Result<std::unique_ptr<ZipEntryReader>> open_entry(std::size_t index) const;

 private:
  ZipArchive(std::shared_ptr<RandomAccessFile> file, std::vector<ZipEntry> entries, std::uint64_t directory_start);

  std::shared_ptr<RandomAccessFile> file_;
  std::vector<ZipEntry> entries_;
  std::uint64_t directory_start_;  // every entry's header and data lie before it
};

}  // namespace kv
