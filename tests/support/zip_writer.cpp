/*
 * Builds ZIP archives byte by byte for reader tests. Each entry's body comes from a compressor
 * chosen by method number, or from ready bytes. build() then writes the local headers and bodies,
 * the central directory and the end records, optionally in ZIP64 form with the 32-bit fields set
 * to all ones. Entries may override the CRC, the uncompressed size or the body, so headers can
 * disagree with the data.
 */
#include "support/zip_writer.hpp"

#include <array>
#include <fstream>
#include <stdexcept>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include "game_files/zip_reader.hpp"

namespace kv::test {

namespace {

constexpr std::uint32_t kAllOnes32 = 0xFFFFFFFF;

std::string compress_entry(const ZipWriterEntry& entry) {
  // Ready compressed bytes win over the method, so a test can pair any method number with any
  // body; without them only methods 0, 8, 12, 14, 93 and 95 work, and any other throws.
  if (entry.compressed) return *entry.compressed;
  switch (entry.method) {
    case 0:
      return entry.data;
    case 8:
      return deflate_raw(entry.data);
    case 12:
      return bzip2_compress(entry.data);
    case 14:
      return lzma_zip_compress(entry.data, (entry.flags & 0x0002) != 0);
    case 93:
      return zstd_compress(entry.data);
    case 95:
      return xz_compress(entry.data);
    default:
      throw std::logic_error("ZipWriter: method needs ready compressed data");
  }
}

}  // namespace

std::string le(std::uint64_t value, int width) {
  std::string out;
  // Least significant byte first, cut to width: le(0x1234, 2) gives bytes 0x34 and 0x12, and
  // le(0x10000, 2) gives two zero bytes.
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::uint32_t crc32_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string deflate_raw(std::string_view data) {
  z_stream stream{};
  // Negative window bits give raw deflate with no zlib header or trailer; deflateBound sizes the
  // buffer so that one Z_FINISH call completes.
  if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int code = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (code != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::string zstd_compress(std::string_view data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress");
  out.resize(size);
  return out;
}

std::string bzip2_compress(std::string_view data) {
  // Room for the input plus one percent plus 600 bytes, bzip2's documented worst case; block size
  // 9, default work factor.
  std::string out(data.size() + data.size() / 100 + 600, '\0');
  auto size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()), static_cast<unsigned>(data.size()), 9, 0, 0) != BZ_OK)
    throw std::runtime_error("BZ2_bzBuffToBuffCompress");
  out.resize(size);
  return out;
}

std::string xz_compress(std::string_view data) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
    throw std::runtime_error("lzma_easy_buffer_encode");
  out.resize(size);
  return out;
}

std::string lzma_zip_compress(std::string_view data, bool end_marker) {
  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("lzma_lzma_preset");
  options.dict_size = 1 << 16;
  options.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  std::array<lzma_filter, 2> filters{{{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters.data()) != LZMA_OK) throw std::runtime_error("lzma_raw_encoder");
  std::string body(data.size() + data.size() / 2 + 1024, '\0');
  stream.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  stream.avail_in = data.size();
  stream.next_out = reinterpret_cast<std::uint8_t*>(body.data());
  stream.avail_out = body.size();
  lzma_ret code = lzma_code(&stream, LZMA_FINISH);
  body.resize(stream.total_out);
  lzma_end(&stream);
  if (code != LZMA_STREAM_END) throw std::runtime_error("lzma_code");
  // The properties byte is (pb * 5 + lp) * 9 + lc: with lc 3, lp 0 and pb 2 it is 10 * 9 + 3 = 93.
  auto model = static_cast<char>((options.pb * 5 + options.lp) * 9 + options.lc);
  // Two version bytes, a 2-byte properties length of 5, the properties byte and the 4-byte
  // dictionary size (the 64 KiB set above), then the raw LZMA data.
  return std::string("\x10\x02", 2) + le(5, 2) + model + le(options.dict_size, 4) + body;
}

std::string extra_field(std::uint16_t id, std::string_view data) { return le(id, 2) + le(data.size(), 2) + std::string(data); }

std::string unicode_path_field(std::string_view raw_name, std::string_view utf8_name, std::optional<std::uint32_t> crc) {
  // Version 1, then the CRC of the raw name unless one is given, then the UTF-8 name.
  return extra_field(0x7075, std::string(1, '\x01') + le(crc.value_or(crc32_of(raw_name)), 4) + std::string(utf8_name));
}

std::filesystem::path zip_fixture(const std::string& name) { return std::filesystem::path(KV_FIXTURES_DIR) / "zip" / name; }

Result<std::string> read_zip_entry(const std::filesystem::path& archive_path, const std::string& name) {
  auto archive = ZipArchive::open(archive_path);
  if (!archive) return archive.error();
  for (std::size_t i = 0; i < archive->size(); ++i) {
    if (archive->entry(i).name != name) continue;
    auto reader = archive->open_entry(i);
    if (!reader) return reader.error();
    // Only the first entry with that name is read; a missing one becomes an error naming both the
    // entry and the archive.
    return read_all(**reader);
  }
  return make_error(name + " is not in " + archive_path.string());
}

Result<std::string> read_all(ByteSource& source, std::size_t chunk) {
  std::string out;
  std::vector<std::uint8_t> buffer(chunk);
  while (true) {
    auto got = source.read(buffer);
    if (!got) return got.error();
    // A zero-byte read ends the source; an error discards what was gathered.
    if (*got == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
}

std::string sample_text(std::size_t size, std::uint32_t seed) {
  static constexpr std::array<std::string_view, 8> kWords = {"alpha ", "beta ", "gamma ", "delta ", "runtime ", "native ", "jar ", "\n"};
  std::string out;
  out.reserve(size + 16);
  std::uint32_t state = seed;
  while (out.size() < size) {
    // A linear congruential step whose top byte modulo 8 picks the next word, so the same seed and
    // size always give the same text, cut mid-word at size.
    state = state * 1664525u + 1013904223u;
    out += kWords[(state >> 24) % kWords.size()];
  }
  out.resize(size);
  return out;
}

ZipWriter& ZipWriter::add(ZipWriterEntry entry) {
  entries_.push_back(std::move(entry));
  return *this;
}

ZipWriter& ZipWriter::add_file(std::string name, std::string data, std::uint16_t method) {
  return add({.name = std::move(name), .data = std::move(data), .method = method});
}

ZipWriter& ZipWriter::use_zip64(bool on) {
  zip64_ = on;
  return *this;
}

ZipWriter& ZipWriter::prefix(std::string bytes) {
  prefix_ = std::move(bytes);
  return *this;
}

std::string ZipWriter::build() const {
  std::string out = prefix_;
  std::string directory;
  for (const ZipWriterEntry& entry : entries_) {
    std::string body = compress_entry(entry);
    std::uint32_t crc = entry.crc32.value_or(crc32_of(entry.data));
    std::uint64_t size = entry.uncompressed_size.value_or(entry.data.size());
    // Offsets count from after the prefix: with a 100-byte prefix, the first local header sits at
    // byte 100 but records offset 0.
    std::uint64_t offset = out.size() - prefix_.size();
    std::string local_extra, central_extra = entry.extra;
    if (zip64_) {
      // The local ZIP64 field holds the uncompressed size, then the compressed size; the central
      // one adds the local offset, and the entry's own extra data follows only in the central
      // record.
      local_extra = extra_field(0x0001, le(size, 8) + le(body.size(), 8));
      central_extra = extra_field(0x0001, le(size, 8) + le(body.size(), 8) + le(offset, 8)) + central_extra;
    }
    auto field32 = [&](std::uint64_t value) { return le(zip64_ ? kAllOnes32 : value, 4); };
    // Shared fields: version needed (45 with ZIP64, else 20), flags, method, zero time and date,
    // CRC, both sizes and the name length.
    std::string common = le(zip64_ ? 45 : 20, 2) + le(entry.flags, 2) + le(entry.method, 2) + le(0, 4) + le(crc, 4) +
                         field32(body.size()) + field32(size) + le(entry.name.size(), 2);
    out += le(0x04034b50, 4) + common + le(local_extra.size(), 2) + entry.name + local_extra + body;
    directory += le(0x02014b50, 4) + le(0x031E, 2) + common + le(central_extra.size(), 2) + le(0, 2) + le(0, 2) +
                 le(0, 2) + le(0, 4) + field32(offset) + entry.name + central_extra;
  }
  std::uint64_t directory_offset = out.size() - prefix_.size();
  out += directory;
  std::uint64_t count = entries_.size();
  if (zip64_) {
    std::uint64_t end64_offset = out.size() - prefix_.size();
    // A ZIP64 end record of 44 following bytes, then a locator pointing at it on one disk, then a
    // classic end record whose counts and offsets are all ones.
    out += le(0x06064b50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(count, 8) + le(count, 8) +
           le(directory.size(), 8) + le(directory_offset, 8);
    out += le(0x07064b50, 4) + le(0, 4) + le(end64_offset, 8) + le(1, 4);
    out += le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(0xFFFF, 2) + le(0xFFFF, 2) + le(kAllOnes32, 4) + le(kAllOnes32, 4) + le(0, 2);
  } else {
    out += le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(count, 2) + le(count, 2) + le(directory.size(), 4) +
           le(directory_offset, 4) + le(0, 2);
  }
  return out;
}

void ZipWriter::write(const std::filesystem::path& path) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << build();
  if (!file) throw std::runtime_error("ZipWriter: cannot write " + path.string());
}

}  // namespace kv::test
