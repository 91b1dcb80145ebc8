#pragma once
// Writes ZIP archives for tests, including what no real tool makes: Zstandard entries, forced
// ZIP64 records, wrong checksums or sizes, hostile names, encryption flags.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "game_files/byte_source.hpp"

namespace kv::test {

struct ZipWriterEntry {
  std::string name;  // stored as these bytes
  std::string data;  // the uncompressed content
  // 0 stored, 8 DEFLATE, 12 bzip2, 14 LZMA, 93 Zstandard, 95 XZ are compressed here; any
  // other method needs `compressed`.
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // for LZMA, bit 1 writes the end marker
  std::optional<std::string> compressed;          // used as the entry's data as it is
  std::optional<std::uint32_t> crc32;             // default: the CRC-32 of `data`
  std::optional<std::uint64_t> uncompressed_size; // default: data.size()
  std::string extra;                              // central directory extra fields
};

class ZipWriter {
 public:
  ZipWriter& add(ZipWriterEntry entry);
  ZipWriter& add_file(std::string name, std::string data, std::uint16_t method = 0);
  // Every size and offset through ZIP64 fields, with the ZIP64 end record and locator.
  ZipWriter& use_zip64(bool on = true);
  // Bytes before the archive, as a self-extracting stub puts there.
  ZipWriter& prefix(std::string bytes);

  std::string build() const;
  void write(const std::filesystem::path& path) const;

 private:
  std::vector<ZipWriterEntry> entries_;
  bool zip64_ = false;
  std::string prefix_;
};

std::uint32_t crc32_of(std::string_view bytes);
std::string deflate_raw(std::string_view data);
std::string zstd_compress(std::string_view data);
std::string bzip2_compress(std::string_view data);
std::string xz_compress(std::string_view data);
// ZIP's LZMA: version, properties length, properties, raw LZMA1 with or without end marker.
std::string lzma_zip_compress(std::string_view data, bool end_marker);
std::string extra_field(std::uint16_t id, std::string_view data);
// The Unicode path field (0x7075) for `raw_name`; `crc` defaults to the CRC-32 of `raw_name`.
std::string unicode_path_field(std::string_view raw_name, std::string_view utf8_name,
                               std::optional<std::uint32_t> crc = std::nullopt);
// Little-endian bytes of a value.
std::string le(std::uint64_t value, int width);

// A checked-in archive made by scripts/make_zip_fixtures.py.
std::filesystem::path zip_fixture(const std::string& name);

// The decoded content of the entry called `name`, or the first error on the way.
Result<std::string> read_zip_entry(const std::filesystem::path& archive, const std::string& name);

// Everything a stream gives, read `chunk` bytes at a time, or its first error.
Result<std::string> read_all(ByteSource& source, std::size_t chunk = 8192);

// A deterministic text of `size` bytes: repeated words, so it compresses but not trivially.
std::string sample_text(std::size_t size, std::uint32_t seed = 1);

}  // namespace kv::test
