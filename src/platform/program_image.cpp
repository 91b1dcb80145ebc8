/*
 * Decides whether a file's bytes form a program this system can start, and otherwise gives a
 * message saying why: not a program, built for another processor, a library, not runnable, damaged
 * headers, or cut short. check_program_image picks the ELF or PE check by the system's executable
 * format. Both checks read header fields through Fields, which yields nullopt past the end.
 * Regions whose fields are then read with unchecked dereferences are first bounded with
 * extent_past_end. this_elf_target and this_pe_target describe the build the checks compare
 * against.
 */
#include "platform/program_image.hpp"

#include <bit>
#include <optional>
#include <string>

#include "platform/system_facts.hpp"

namespace kv::platform {

namespace {

constexpr std::string_view kNotAProgram = "файл не является программой для этой системы";
constexpr std::string_view kOtherProcessor = "файл — программа для другого процессора";
constexpr std::string_view kLibrary = "файл — библиотека, а не программа";
constexpr std::string_view kNotRunnable = "файл не является запускаемой программой";
constexpr std::string_view kDamagedHeaders = "заголовки программы повреждены";

// Reports the end the headers need against the real size: a segment at offset 100 with 50 bytes in
// a 120-byte file gives needed 150 and size 120.
Error cut_short(std::uint64_t needed, std::uint64_t size) {
  return make_error("файл неполон: его заголовки указывают на " + std::to_string(needed) + " байт, а в нём " +
                    std::to_string(size));
}

// Unsigned fields of either byte order at any offset; nullopt past the end.
class Fields {
 public:
  Fields(std::string_view bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

  std::optional<std::uint64_t> read(std::uint64_t offset, unsigned width) const {
    // Written as size - offset < width so that offset + width cannot overflow; an offset equal to
    // the size passes only for width 0.
    if (offset > bytes_.size() || bytes_.size() - offset < width) return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      // Bytes are assembled most significant first: for the bytes 01 02 at width 2, big-endian
      // gives 0x0102 and little-endian gives 0x0201.
      const auto byte = static_cast<std::uint8_t>(bytes_[offset + (big_endian_ ? i : width - 1 - i)]);
      value = (value << 8) | byte;
    }
    return value;
  }
  std::uint64_t size() const { return bytes_.size(); }

 private:
  std::string_view bytes_;
  bool big_endian_;
};

// Whether [offset, offset + length) lies inside the file; the end it needs otherwise (saturated).
std::optional<std::uint64_t> extent_past_end(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Saturates instead of wrapping, so a huge offset from damaged headers still lands past the end:
  // offset UINT64_MAX - 1 with length 10 gives UINT64_MAX.
  const std::uint64_t end = offset > UINT64_MAX - length ? UINT64_MAX : offset + length;
  if (end <= size) return std::nullopt;
  return end;
}

// The layout of the two ELF classes: the offsets of the fields read here.
struct ElfLayout {
  unsigned word;  // width of addresses and offsets
  std::uint64_t header_size, phoff, shoff, phentsize, phnum, shentsize, shnum;
  std::uint64_t ph_size, ph_offset, ph_filesz;
  std::uint64_t sh_size_of_entry, sh_size, sh_info;
};

// Each entry follows ElfLayout's member order, with the ELF header, program header and section
// header field offsets of the 32-bit and 64-bit classes.
constexpr ElfLayout kElf32{4, 52, 28, 32, 42, 44, 46, 48, 32, 4, 16, 40, 20, 28};
constexpr ElfLayout kElf64{8, 64, 32, 40, 54, 56, 58, 60, 56, 8, 32, 64, 32, 44};

constexpr std::uint16_t kEtExec = 2;
constexpr std::uint16_t kEtDyn = 3;
constexpr std::uint32_t kPtLoad = 1;
constexpr std::uint32_t kPtDynamic = 2;
constexpr std::uint32_t kPtInterp = 3;
constexpr std::uint64_t kDtFlags1 = 0x6ffffffb;
constexpr std::uint64_t kDf1Pie = 0x08000000;
constexpr std::uint64_t kPnXnum = 0xffff;

struct ElfSegment {
  std::uint32_t type;
  std::uint64_t offset;
  std::uint64_t filesz;
};

// DT_FLAGS_1 & DF_1_PIE among the entries of the dynamic segment (all inside the file by now).
bool marked_position_independent(const Fields& f, const ElfLayout& l, const ElfSegment& dynamic) {
  // A dynamic entry is a tag word followed by a value word: 8 bytes in ELF32 and 16 in ELF64.
  const std::uint64_t entry = 2 * std::uint64_t{l.word};
  for (std::uint64_t at = dynamic.offset; at + entry <= dynamic.offset + dynamic.filesz; at += entry) {
    // The loop condition keeps both words inside the segment, and the caller has already bounded
    // the segment by the file size.
    const std::uint64_t tag = *f.read(at, l.word);
    if (tag == 0) break;  // DT_NULL
    if (tag == kDtFlags1 && (*f.read(at + l.word, l.word) & kDf1Pie) != 0) return true;
  }
  return false;
}

}  // namespace

Status check_elf_program(std::string_view bytes, const ElfTarget& target) {
  // The magic and the identification bytes must be present before bytes 4 and 5, the class and the
  // byte order, are read.
  if (!bytes.starts_with("\x7f" "ELF") || bytes.size() < 16) return make_error(std::string(kNotAProgram));
  const auto file_class = static_cast<std::uint8_t>(bytes[4]);
  const auto byte_order = static_cast<std::uint8_t>(bytes[5]);
  if (file_class != target.file_class || byte_order != target.byte_order)
    return make_error(std::string(kOtherProcessor));
  // Class 2 selects the 64-bit layout, and byte order 2 makes fields read big-endian.
  const ElfLayout& l = file_class == 2 ? kElf64 : kElf32;
  const Fields f(bytes, byte_order == 2);
  // After this check every fixed-offset header field read below (type, machine, counts, offsets)
  // lies within header_size, so those dereferences cannot meet nullopt.
  if (f.size() < l.header_size) return cut_short(l.header_size, f.size());
  if (*f.read(18, 2) != target.machine) return make_error(std::string(kOtherProcessor));

  const std::uint64_t phoff = *f.read(l.phoff, l.word);
  const std::uint64_t shoff = *f.read(l.shoff, l.word);
  std::uint64_t phnum = *f.read(l.phnum, 2);
  std::uint64_t shnum = *f.read(l.shnum, 2);
  const std::uint64_t shentsize = *f.read(l.shentsize, 2);
  if (shoff != 0) {
    if (shentsize != l.sh_size_of_entry) return make_error(std::string(kDamagedHeaders));
    // Counts too large for the header are kept in the first section header.
    if (shnum == 0 || phnum == kPnXnum) {
      if (auto past = extent_past_end(shoff, shentsize, f.size())) return cut_short(*past, f.size());
      if (shnum == 0) shnum = *f.read(shoff + l.sh_size, l.word);
      if (phnum == kPnXnum) phnum = *f.read(shoff + l.sh_info, 4);
    }
    // shentsize equals the class's entry size here (40 or 64), so the division is defined, and the
    // product below cannot overflow.
    if (shnum > UINT64_MAX / shentsize) return make_error(std::string(kDamagedHeaders));
    if (auto past = extent_past_end(shoff, shnum * shentsize, f.size())) return cut_short(*past, f.size());
  }

  // Without program headers of the class's entry size, nothing of the file could be loaded.
  if (phnum == 0 || *f.read(l.phentsize, 2) != l.ph_size) return make_error(std::string(kNotRunnable));
  if (auto past = extent_past_end(phoff, phnum * l.ph_size, f.size())) return cut_short(*past, f.size());
  bool loads = false;
  bool interpreter = false;
  std::optional<ElfSegment> dynamic;
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::uint64_t at = phoff + i * l.ph_size;
    const ElfSegment segment{static_cast<std::uint32_t>(*f.read(at, 4)), *f.read(at + l.ph_offset, l.word),
                             *f.read(at + l.ph_filesz, l.word)};
    // A segment is checked even when its type is not used, so any segment running past the end is
    // reported with the end it needs.
    if (auto past = extent_past_end(segment.offset, segment.filesz, f.size())) return cut_short(*past, f.size());
    loads = loads || segment.type == kPtLoad;
    interpreter = interpreter || segment.type == kPtInterp;
    if (segment.type == kPtDynamic) dynamic = segment;
  }

  const std::uint64_t type = *f.read(16, 2);
  if (type != kEtExec && type != kEtDyn) return make_error(std::string(kNotRunnable));
  // ET_DYN covers both shared libraries and position-independent executables. It counts as a
  // program only with an interpreter segment or with DF_1_PIE in its dynamic flags.
  if (type == kEtDyn && !interpreter && !(dynamic && marked_position_independent(f, l, *dynamic)))
    return make_error(std::string(kLibrary));
  // A file with no loadable segment has nothing for the loader to map.
  if (!loads) return make_error(std::string(kNotRunnable));
  return {};
}

namespace {

constexpr std::uint16_t kExecutableImage = 0x0002;
constexpr std::uint16_t kDll = 0x2000;
constexpr std::uint64_t kCoffHeaderSize = 20;
constexpr std::uint64_t kSectionHeaderSize = 40;

}  // namespace

Status check_pe_program(std::string_view bytes, const PeTarget& target) {
  const Fields f(bytes, false);
  // At least 0x40 bytes are required, so the four-byte field read at 0x3c ends inside the file.
  if (!bytes.starts_with("MZ") || f.size() < 0x40) return make_error(std::string(kNotAProgram));
  const std::uint64_t pe = *f.read(0x3c, 4);
  // That field gives where the signature sits; the signature and the COFF header after it are
  // bounded before either is read.
  if (auto past = extent_past_end(pe, 4 + kCoffHeaderSize, f.size())) return cut_short(*past, f.size());
  if (bytes.substr(pe, 4) != std::string_view("PE\0\0", 4)) return make_error(std::string(kNotAProgram));
  const std::uint64_t coff = pe + 4;
  if (*f.read(coff, 2) != target.machine) return make_error(std::string(kOtherProcessor));
  const std::uint64_t sections = *f.read(coff + 2, 2);
  const std::uint64_t optional_size = *f.read(coff + 16, 2);
  const std::uint64_t characteristics = *f.read(coff + 18, 2);

  const std::uint64_t optional = coff + kCoffHeaderSize;
  // The optional header's first two bytes are its magic, compared with the target below; fewer
  // than two bytes counts as damaged.
  if (optional_size < 2) return make_error(std::string(kDamagedHeaders));
  if (auto past = extent_past_end(optional, optional_size, f.size())) return cut_short(*past, f.size());
  if (*f.read(optional, 2) != target.optional_magic) return make_error(std::string(kOtherProcessor));
  // The DLL flag is tested before the executable-image flag, so a DLL is reported as a library
  // whatever its other flags.
  if ((characteristics & kDll) != 0) return make_error(std::string(kLibrary));
  if ((characteristics & kExecutableImage) == 0 || sections == 0) return make_error(std::string(kNotRunnable));

  // The section table follows the optional header, whose length comes from the COFF header and not
  // from a fixed size.
  const std::uint64_t table = optional + optional_size;
  if (auto past = extent_past_end(table, sections * kSectionHeaderSize, f.size())) return cut_short(*past, f.size());
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::uint64_t at = table + i * kSectionHeaderSize;
    const std::uint64_t raw_size = *f.read(at + 16, 4);
    const std::uint64_t raw_offset = *f.read(at + 20, 4);
    if (raw_size == 0) continue;  // nothing of it is in the file
    if (auto past = extent_past_end(raw_offset, raw_size, f.size())) return cut_short(*past, f.size());
  }
  return {};
}

ElfTarget this_elf_target() {
  // Class 2 and byte order 2 are the values check_elf_program reads for 64-bit and big-endian
  // files, chosen here from pointer size and native endianness.
  return {sizeof(void*) == 8 ? std::uint8_t{2} : std::uint8_t{1},
          std::endian::native == std::endian::big ? std::uint8_t{2} : std::uint8_t{1}, kLinuxFacts.executable_machine};
}

PeTarget this_pe_target() {
  // The optional-header magic is chosen by pointer size, in the same way as the ELF class.
  return {kWindowsFacts.executable_machine, sizeof(void*) == 8 ? std::uint16_t{0x20b} : std::uint16_t{0x10b}};
}

Status check_program_image(std::string_view bytes) {
  // The system's own signature is tested first, so a file of the other format is reported as not a
  // program.
  if (!bytes.starts_with(kThisSystem.executable_signature)) return make_error(std::string(kNotAProgram));
  return kThisSystem.executable_format == ExecutableFormat::pe ? check_pe_program(bytes, this_pe_target())
                                                               : check_elf_program(bytes, this_elf_target());
}

}  // namespace kv::platform
