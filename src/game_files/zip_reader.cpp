/*
 * Reads a ZIP archive's central directory into a list of entries and opens single entries as
 * checked streams. open finds the end-of-central-directory record near the end of the file and the
 * ZIP64 record it may point to. From them it works out where the directory lies and how far every
 * offset is shifted by bytes in front of the archive, then parses each central header and its
 * extra fields. open_entry reads the entry's local header to find where its data starts, checks
 * that the data stays before the directory, and wraps that region in the method's decoder.
 * ZipEntryReader checks the CRC-32 and the declared size as the bytes pass.
 */
#include "game_files/zip_reader.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include <zlib.h>

#include "common/utf8.hpp"
#include "game_files/zip_decoders.hpp"
#include "game_files/zip_file.hpp"
#include "game_files/zip_names.hpp"

namespace kv {

namespace {

// Record signatures, compared with the first four bytes of each record read little-endian.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;

// Lengths of the fixed parts of each record; the end record's comment can add up to
// kMaxCommentSize bytes.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

// Extra-field header IDs that are applied or checked; fields with any other ID are skipped.
constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kNtfsField = 0x000a;
constexpr std::uint16_t kTimestampField = 0x5455;
constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::uint16_t kAesField = 0x9901;

// General-purpose flag bits: bit 11 marks a UTF-8 name, bit 1 an LZMA stream with an end marker.
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
constexpr std::uint16_t kLzmaEndMarkerFlag = 0x0002;

Error invalid(std::string_view detail) { return make_error("invalid Zip archive: " + std::string(detail)); }
Error unsupported(std::string_view detail) { return make_error("unsupported Zip archive: " + std::string(detail)); }

// Little-endian fields of a header held in memory; reading past the end sets `overrun`.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

  // Bytes are read little-endian: 0x34 then 0x12 give 0x1234. After an overrun the position sits
  // at the end, so every later read also overruns and returns 0, and callers can check overrun
  // once after a batch.
  std::uint64_t number(std::size_t width) {
    if (remaining() < width) {
      overrun = true;
      pos_ = bytes_.size();
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(bytes_[pos_ + i])} << (8 * i);
    pos_ += width;
    return value;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
  std::uint64_t u64() { return number(8); }
  // The view points into the reader's bytes and lives only as long as they do.
  std::string_view bytes(std::size_t count) {
    if (remaining() < count) {
      overrun = true;
      pos_ = bytes_.size();
      return {};
    }
    std::string_view part = bytes_.substr(pos_, count);
    pos_ += count;
    return part;
  }
  void skip(std::size_t count) { bytes(count); }
  std::size_t remaining() const { return bytes_.size() - pos_; }

  bool overrun = false;

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// A short read counts as an error, since read_at returns fewer bytes only at the end of the file.
Result<std::string> read_exact(RandomAccessFile& file, std::uint64_t offset, std::size_t length) {
  std::string buffer(length, '\0');
  auto got = file.read_at(offset, std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()));
  if (!got) return make_error("i/o error: " + got.message());
  if (*got != length) return make_error("i/o error: failed to fill whole buffer");
  return buffer;
}

// Starting from 0 gives the standard CRC-32 of the whole span.
std::uint32_t crc32_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Where the central directory lies, from the end records.
struct DirectoryLocation {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
  // archive_offset is added to every header offset read from the directory.
  std::uint64_t archive_offset = 0;  // bytes before the archive proper (a prepended stub)
};

struct EndRecord {
  std::uint64_t position = 0;
  std::uint16_t disk = 0;
  std::uint16_t directory_disk = 0;
  std::uint16_t disk_entries = 0;
  std::uint16_t entries = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
};

// The tail covers the 22-byte record plus the longest possible comment. For a 100-byte file it is
// the whole file, and candidate starts run from 78 down to 0.
Result<EndRecord> find_end_record(RandomAccessFile& file) {
  if (file.size() < kEndSize) return invalid("Could not find EOCD");
  std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kEndSize + kMaxCommentSize));
  std::uint64_t tail_start = file.size() - tail_size;
  auto tail = read_exact(file, tail_start, tail_size);
  if (!tail) return tail.error();
  bool comment_too_long = false;
  // The scan starts at the last place a whole record fits and goes backwards, so the candidate
  // nearest the end of the file wins.
  for (std::size_t at = tail_size - kEndSize + 1; at-- > 0;) {
    FieldReader fields(std::string_view(*tail).substr(at));
    if (fields.u32() != kEndSignature) continue;
    EndRecord record;
    record.position = tail_start + at;
    record.disk = fields.u16();
    record.directory_disk = fields.u16();
    record.disk_entries = fields.u16();
    record.entries = fields.u16();
    record.directory_size = fields.u32();
    record.directory_offset = fields.u32();
    std::uint16_t comment_size = fields.u16();
    // A candidate whose comment would run past the file is skipped, so an earlier match can still
    // be found; the flag only picks the error text.
    if (fields.remaining() < comment_size) {
      comment_too_long = true;
      continue;
    }
    return record;
  }
  return invalid(comment_too_long ? "EOCD comment exceeds file boundary" : "Could not find EOCD");
}

struct Zip64End {
  std::uint64_t position = 0;
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
};

// Whether the plain end record leaves a value to the ZIP64 record (all ones). When it does not,
// the ZIP64 record is optional, and bytes before the end record that merely look like its
// locator (an entry name or extra field holding the signature) are not taken for one.
bool end_record_needs_zip64(const EndRecord& end) {
  return end.disk == 0xFFFF || end.directory_disk == 0xFFFF || end.disk_entries == 0xFFFF || end.entries == 0xFFFF ||
         end.directory_size == 0xFFFFFFFF || end.directory_offset == 0xFFFFFFFF;
}

// The ZIP64 end record named by the locator in the 20 bytes right before the end record, if
// there is one. A locator or record that does not fit together is refused when the end record
// needs it, and otherwise read as no ZIP64 record at all.
Result<std::optional<Zip64End>> read_zip64_end(RandomAccessFile& file, const EndRecord& end) {
  // Every failure below that goes through refuse is an error only when the end record depends on
  // ZIP64; otherwise it reads as no ZIP64 record.
  const bool required = end_record_needs_zip64(end);
  auto refuse = [&](Error error) -> Result<std::optional<Zip64End>> {
    if (required) return error;
    return std::optional<Zip64End>{};
  };
  // An end record in the first 20 bytes leaves no room for a locator.
  if (end.position < kZip64LocatorSize) return std::optional<Zip64End>{};
  std::uint64_t locator_position = end.position - kZip64LocatorSize;
  auto locator_bytes = read_exact(file, locator_position, kZip64LocatorSize);
  if (!locator_bytes) return locator_bytes.error();
  FieldReader locator(*locator_bytes);
  if (locator.u32() != kZip64LocatorSignature) return std::optional<Zip64End>{};
  std::uint32_t end_disk = locator.u32();
  std::uint64_t end_offset = locator.u64();
  std::uint32_t disks = locator.u32();
  // The total disk count may be 0 or 1.
  if (end_disk != 0 || disks > 1) return refuse(unsupported("Multi-disk ZIP files are not supported"));
  // The fixed 56-byte record must fit in front of the locator.
  if (locator_position < kZip64EndSize) return refuse(invalid("Invalid EOCD64 Locator CD offset"));

  // Offsets are shifted when something precedes the archive; the record then lies right
  // before the locator.
  std::uint64_t candidates[] = {end_offset, locator_position - kZip64EndSize};
  // The written offset is tried first, then the place right before the locator. With the locator
  // at 1000, the fallback is 944, and a candidate past 944 would overlap the locator.
  for (std::uint64_t position : candidates) {
    if (position > locator_position - kZip64EndSize) continue;
    auto record_bytes = read_exact(file, position, kZip64EndSize);
    if (!record_bytes) return record_bytes.error();
    FieldReader record(*record_bytes);
    if (record.u32() != kZip64EndSignature) continue;
    std::uint64_t record_size = record.u64();
    // The size field leaves out the first 12 bytes (signature and the size itself), so a bare
    // fixed record declares 44.
    if (record_size < kZip64EndSize - 12) return refuse(invalid("Low EOCD64 record size"));
    if (record_size > locator_position - position - 12) return refuse(invalid("EOCD64 extends beyond EOCD64 locator"));
    record.skip(4);  // versions
    std::uint32_t disk = record.u32();
    std::uint32_t directory_disk = record.u32();
    std::uint64_t disk_entries = record.u64();
    Zip64End result;
    result.position = position;
    result.entries = record.u64();
    result.directory_size = record.u64();
    result.directory_offset = record.u64();
    if (disk != 0 || directory_disk != 0) return refuse(unsupported("Multi-disk ZIP files are not supported"));
    if (disk_entries != result.entries) return refuse(invalid("Invalid EOCD64: inconsistent number of files"));
    // Values the plain end record gives in full must agree with the ZIP64 ones.
    if (end.entries != 0xFFFF && end.entries != result.entries)
      return refuse(invalid("Invalid EOCD64: inconsistent number of files"));
    if ((end.directory_size != 0xFFFFFFFF && end.directory_size != result.directory_size) ||
        (end.directory_offset != 0xFFFFFFFF && end.directory_offset != result.directory_offset))
      return refuse(invalid("Invalid EOCD64: inconsistent length"));
    return std::optional<Zip64End>{result};
  }
  return refuse(invalid("Could not find EOCD64"));
}

Result<bool> has_central_signature(RandomAccessFile& file, std::uint64_t position) {
  auto bytes = read_exact(file, position, 4);
  if (!bytes) return bytes.error();
  return FieldReader(*bytes).u32() == kCentralSignature;
}

Result<DirectoryLocation> locate_directory(RandomAccessFile& file) {
  auto end = find_end_record(file);
  if (!end) return end.error();
  auto zip64 = read_zip64_end(file, *end);
  if (!zip64) return zip64.error();

  DirectoryLocation location;
  std::uint64_t directory_end = 0;
  std::uint64_t offset = 0;
  // With a ZIP64 record the directory ends where that record begins, not at the plain end record.
  if (*zip64) {
    directory_end = (*zip64)->position;
    location.size = (*zip64)->directory_size;
    location.entries = (*zip64)->entries;
    offset = (*zip64)->directory_offset;
  } else {
    // Without ZIP64, the plain record itself must show a single disk holding every entry.
    if (end->disk != 0 || end->directory_disk != 0 || end->disk_entries != end->entries)
      return unsupported("Multi-disk ZIP files are not supported");
    directory_end = end->position;
    location.size = end->directory_size;
    location.entries = end->entries;
    offset = end->directory_offset;
  }
  // Written as a subtraction, so that offset + size cannot overflow: the directory must fit before
  // directory_end.
  if (location.size > directory_end || offset > directory_end - location.size)
    return invalid("Invalid central directory size or offset");
  // Each central header takes at least 46 bytes, so a 460-byte directory can hold at most 10
  // entries. This also bounds the reserve in read_directory.
  if (location.entries > location.size / kCentralHeaderSize) return invalid("Invalid central directory size or offset");

  // The directory ends where the end records begin; bytes before the archive shift every offset.
  location.start = directory_end - location.size;
  // With a 512-byte stub in front of the archive, a directory actually at 10512 but declared at
  // 10000 gives archive_offset 512.
  location.archive_offset = location.start - offset;
  // An empty directory has no header to look for, so it is accepted as located.
  if (location.entries == 0) return location;
  auto found = has_central_signature(file, location.start);
  if (!found) return found.error();
  if (*found) return location;
  // Or the offsets are right and something lies between the directory and the end records.
  if (location.archive_offset > 0) {
    found = has_central_signature(file, offset);
    if (!found) return found.error();
    if (*found) {
      location.start = offset;
      location.archive_offset = 0;
      return location;
    }
  }
  return invalid("No CDFH found");
}

// The values a ZIP64 field holds are those whose ordinary field is all ones, in this order.
Status apply_zip64_field(std::string_view data, ZipEntry& entry, std::uint32_t compressed_32, std::uint32_t uncompressed_32,
                         std::uint32_t offset_32) {
  // Only the ordinary fields that are all ones appear in the field, in the order uncompressed,
  // compressed, offset. Bytes left over after them are ignored; only running short is refused.
  FieldReader field(data);
  if (uncompressed_32 == 0xFFFFFFFF) entry.uncompressed_size = field.u64();
  if (compressed_32 == 0xFFFFFFFF) entry.compressed_size = field.u64();
  if (offset_32 == 0xFFFFFFFF) entry.header_offset = field.u64();
  if (field.overrun) return invalid("ZIP64 extra-data field is the wrong length");
  return {};
}

Status apply_unicode_path_field(std::string_view data, ZipEntry& entry) {
  if (data.size() < 5) return invalid("Unicode extra field is too small");
  FieldReader field(data);
  field.skip(1);  // version
  // The field carries the CRC-32 of the header's raw name, and a mismatch is refused. The UTF-8
  // name is everything after these first 5 bytes.
  if (field.u32() != crc32_of(entry.raw_name)) return invalid("CRC32 checksum failed on Unicode extra field");
  std::string_view name = data.substr(5);
  if (!is_valid_utf8(name)) return invalid("Invalid UTF-8");
  entry.name = std::string(name);
  return {};
}

// Timestamps are not applied; the field is only checked.
Status check_timestamp_field(std::string_view data) {
  if (data.empty()) return invalid("flags and len don't match in extended timestamp field");
  auto flags = static_cast<std::uint8_t>(data[0]);
  if ((flags & 0xF8) != 0) return unsupported("found unsupported timestamps in the extended timestamp header");
  // Counts the flag bits for modification, access and creation time.
  int announced = (flags & 1) + ((flags >> 1) & 1) + ((flags >> 2) & 1);
  // The central directory often keeps only the modification time of the three the flags name.
  std::size_t times = (data.size() - 1) / 4;
  // For example flags 0x07 (three times) with 5 bytes of data means one time, which is accepted.
  // 17 bytes would mean four times and is refused, and 6 bytes leaves a remainder and is refused.
  if ((data.size() - 1) % 4 != 0 || times > static_cast<std::size_t>(announced))
    return invalid("flags and len don't match in extended timestamp field");
  return {};
}

Status check_ntfs_field(std::string_view data) {
  // The only layout accepted is 4 reserved bytes, tag 1 and size 24, followed by three 8-byte
  // times: 32 bytes in all.
  if (data.size() != 32) return unsupported("NTFS extra field has an unsupported length");
  FieldReader field(data);
  field.skip(4);  // reserved
  if (field.u16() != 0x0001) return unsupported("NTFS extra field has an unsupported attribute tag");
  if (field.u16() != 24) return unsupported("NTFS extra field has an unsupported attribute size");
  return {};
}

Status check_aes_field(std::string_view data, ZipEntry& entry) {
  if (data.size() != 7) return invalid("AES extra data field has an unsupported length");
  FieldReader field(data);
  std::uint16_t vendor_version = field.u16();
  std::string_view vendor = field.bytes(2);
  // The 7 bytes are the vendor version, "AE", the strength and a 2-byte method, which is not read.
  // The length check above guarantees that bytes(1) is not empty.
  auto strength = static_cast<std::uint8_t>(field.bytes(1)[0]);
  if (vendor_version != 1 && vendor_version != 2) return invalid("Invalid AES vendor version");
  if (vendor != "AE") return invalid("Invalid AES vendor");
  if (strength < 1 || strength > 3) return invalid("Invalid AES encryption strength");
  entry.has_aes_field = true;
  return {};
}

// Consumes one central header from the directory reader. The fixed 46 bytes get their own reader,
// so reads from them cannot run on into the name.
Result<ZipEntry> parse_central_header(FieldReader& directory, std::uint64_t archive_offset) {
  FieldReader header(directory.bytes(kCentralHeaderSize));
  if (directory.overrun || header.u32() != kCentralSignature) return invalid("Invalid Central Directory header");
  ZipEntry entry;
  header.skip(4);  // versions
  entry.flags = header.u16();
  entry.method = header.u16();
  header.skip(4);  // time and date
  entry.crc32 = header.u32();
  std::uint32_t compressed_32 = header.u32();
  std::uint32_t uncompressed_32 = header.u32();
  std::uint16_t name_size = header.u16();
  std::uint16_t extra_size = header.u16();
  std::uint16_t comment_size = header.u16();
  header.skip(8);  // disk, attributes
  std::uint32_t offset_32 = header.u32();
  // The name, the extra area and the comment follow the fixed part, in that order.
  entry.raw_name = std::string(directory.bytes(name_size));
  std::string_view extra = directory.bytes(extra_size);
  directory.skip(comment_size);
  if (directory.overrun) return invalid("Invalid Central Directory header");

  entry.compressed_size = compressed_32;
  entry.uncompressed_size = uncompressed_32;
  entry.header_offset = offset_32;
  // The name is set before the extra fields are read, so a Unicode path field can replace it; that
  // field's check uses raw_name.
  entry.name = (entry.flags & kUtf8NameFlag) ? utf8_lossy(entry.raw_name) : decode_cp437(entry.raw_name);

  FieldReader fields(extra);
  // Some writers pad the extra area; a tail too short for a field is not a field.
  while (fields.remaining() >= 4) {
    std::uint16_t id = fields.u16();
    std::uint16_t size = fields.u16();
    // A field that claims more bytes than are left ends the scan without an error.
    if (size > fields.remaining()) break;
    std::string_view data = fields.bytes(size);
    Status status;
    switch (id) {
      case kZip64Field:
        status = apply_zip64_field(data, entry, compressed_32, uncompressed_32, offset_32);
        break;
      case kUnicodePathField:
        status = apply_unicode_path_field(data, entry);
        break;
      case kTimestampField:
        status = check_timestamp_field(data);
        break;
      case kNtfsField:
        status = check_ntfs_field(data);
        break;
      case kAesField:
        status = check_aes_field(data, entry);
        break;
      default:
        break;
    }
    // Any field that fails its check fails the whole archive.
    if (!status) return status.error();
  }
  if (entry.method == kZipAes && !entry.has_aes_field) return invalid("AES encryption without AES extra data field");
  // The shift is applied after a ZIP64 field may have replaced the offset, so both kinds of offset
  // are moved.
  entry.header_offset += archive_offset;
  return entry;
}

Result<std::vector<ZipEntry>> read_directory(RandomAccessFile& file, const DirectoryLocation& location) {
  // location.size was checked against positions inside the file, so this read cannot exceed the
  // file.
  auto bytes = read_exact(file, location.start, static_cast<std::size_t>(location.size));
  if (!bytes) return bytes.error();
  FieldReader directory(*bytes);
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(location.entries));
  for (std::uint64_t i = 0; i < location.entries; ++i) {
    auto entry = parse_central_header(directory, location.archive_offset);
    if (!entry) return entry.error();
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace

// Both slash kinds end a directory name; an empty name is not a directory.
bool ZipEntry::is_directory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

// The decoder reads through *compressed_, which the reader owns. Bit 1 of the flags tells the LZMA
// decoder to expect an end marker.
ZipEntryReader::ZipEntryReader(std::unique_ptr<FileRegion> compressed, const ZipEntry& entry)
    : compressed_(std::move(compressed)),
      decoder_(make_zip_decoder({entry.method, (entry.flags & kLzmaEndMarkerFlag) != 0, entry.uncompressed_size}, *compressed_)),
      expected_crc_(entry.crc32),
      declared_size_(entry.uncompressed_size) {}

ZipEntryReader::~ZipEntryReader() = default;

// A 0 from the decoder ends the entry, but only after the CRC and the total size have been
// checked. finished_ then makes every later read return 0.
Result<std::size_t> ZipEntryReader::read(std::span<std::uint8_t> out) {
  if (finished_ || out.empty()) return std::size_t{0};
  auto got = decoder_->read(out);
  if (!got) return got.error();
  if (*got == 0) {
    if (crc_ != expected_crc_) return make_error("Invalid checksum");
    if (produced_ != declared_size_) return make_error("Entry data is shorter than its declared size");
    finished_ = true;
    return std::size_t{0};
  }
  // Checked before the bytes leave: nothing past the declared size is ever handed out.
  if (*got > declared_size_ - produced_) return make_error("Entry data is longer than its declared size");
  produced_ += *got;
  // The CRC is carried over every byte handed out and compared once, at the end.
  crc_ = static_cast<std::uint32_t>(crc32(crc_, out.data(), static_cast<uInt>(*got)));
  return *got;
}

ZipArchive::ZipArchive(std::shared_ptr<RandomAccessFile> file, std::vector<ZipEntry> entries, std::uint64_t directory_start)
    : file_(std::move(file)), entries_(std::move(entries)), directory_start_(directory_start) {}

Result<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
  auto file = RandomAccessFile::open(path);
  if (!file) return file.error();
  auto location = locate_directory(**file);
  if (!location) return location.error();
  auto entries = read_directory(**file, *location);
  if (!entries) return entries.error();
  // The directory start is kept so that open_entry can check that no entry's data reaches it.
  return ZipArchive(std::move(*file), std::move(*entries), location->start);
}

// entries_.at throws std::out_of_range for an index past the list.
Result<std::unique_ptr<ZipEntryReader>> ZipArchive::open_entry(std::size_t index) const {
  const ZipEntry& entry = entries_.at(index);
  if (entry.encrypted()) return unsupported("Password required to decrypt file");
  // open_entry takes no password, so entries with an AES field are refused.
  if (entry.has_aes_field) return make_error("The password provided is incorrect");
  if (!is_supported_zip_method(entry.method)) return unsupported("Compression method not supported");

  // The local header must start before the directory, and its 30 fixed bytes must fit before it.
  if (entry.header_offset >= directory_start_) return invalid("A local file entry can't start after the central directory");
  if (directory_start_ - entry.header_offset < kLocalHeaderSize) return invalid("Invalid local file header");
  auto header_bytes = read_exact(*file_, entry.header_offset, kLocalHeaderSize);
  if (!header_bytes) return header_bytes.error();
  FieldReader header(*header_bytes);
  if (header.u32() != kLocalSignature) return invalid("Invalid local file header");
  // Skips the versions, flags, method, time, date, CRC and sizes, 22 bytes in all. The central
  // header's values are used instead. The local name and extra lengths can differ from the central
  // ones, so the data start is computed from the local ones.
  header.skip(22);
  std::uint16_t name_size = header.u16();
  std::uint16_t extra_size = header.u16();
  // A header at 100 with a 10-byte name and a 4-byte extra puts the data at 144.
  std::uint64_t data_start = entry.header_offset + kLocalHeaderSize + name_size + extra_size;
  if (data_start > directory_start_) return invalid("File data can't start after the central directory");
  // Written as a subtraction so the sum cannot overflow; data_start is at most directory_start_
  // here.
  if (entry.compressed_size > directory_start_ - data_start)
    return invalid("File data can't extend into the central directory");

  // The region shares the file handle, so the entry reader keeps the file open even after the
  // archive is gone.
  auto compressed = std::make_unique<FileRegion>(file_, data_start, entry.compressed_size);
  return std::make_unique<ZipEntryReader>(std::move(compressed), entry);
}

}  // namespace kv
