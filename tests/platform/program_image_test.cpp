/*
 * Gives check_program_image real ELF files and byte-edited copies, and gives check_pe_program a
 * PE32+ image built by hand, then compares each verdict with an expected message. The ELF cases
 * reach header fields through fixed ELF64 offsets and change the file type, program headers,
 * dynamic-section flags or section counts to trigger each refusal. PeImage starts as a valid
 * two-section program, and each case changes one field or cuts the bytes, so the sizes in the
 * expected messages follow from its layout.
 */
#include "platform/program_image.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "support/program_images.hpp"
#include "support/temp_dir.hpp"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

// The /proc/self/exe link gives the bytes of the running test binary.
std::string own_executable() { return test::read_text("/proc/self/exe"); }

// What the check said: "ok", or its text.
std::string verdict(const Status& status) { return status ? "ok" : status.message(); }

bool incomplete(const Status& status) {
  // Only the start of the incomplete-file message is matched, because its tail carries sizes that
  // differ from case to case.
  return !status && status.message().starts_with("файл неполон: его заголовки указывают на ");
}

TEST(ProgramImage, RealProgramsOfThisSystemPass) {
  EXPECT_EQ(verdict(check_program_image(own_executable())), "ok");  // position-independent, with an interpreter
  EXPECT_EQ(verdict(check_program_image(test::small_program())), "ok");
  EXPECT_EQ(verdict(check_program_image(test::program_image("appended"))), "ok");
  if (fs::exists("/bin/true")) {
    EXPECT_EQ(verdict(check_program_image(test::read_text("/bin/true"))), "ok");
  }
}

// A download cut short, wherever it was cut, leaves out something its headers name.
TEST(ProgramImage, AProgramCutShortAnywhereIsRefused) {
  for (const std::string& program : {own_executable(), test::small_program()}) {
    const std::size_t size = program.size();
    for (std::size_t cut : {std::size_t{16}, std::size_t{64}, std::size_t{100}, std::size_t{4096}, size * 3 / 10,
                            size / 2, std::size_t{1} << 20, size - 1}) {
      // Fixed cuts such as 4096 or 1 << 20 can exceed a small file and are skipped; size - 1 is
      // always kept and removes only the last byte.
      if (cut >= size) continue;
      const Status checked = check_program_image(std::string_view(program).substr(0, cut));
      EXPECT_FALSE(checked) << "cut at " << cut << " of " << size;
      // Cuts under 64 bytes, the size of an ELF64 file header, only need to be refused; from 64
      // bytes on, the message must be the incomplete-file one.
      if (cut >= 64) {
        EXPECT_TRUE(incomplete(checked)) << "cut at " << cut << ": " << verdict(checked);
      }
    }
  }
}

TEST(ProgramImage, AProgramForAnotherProcessorIsRefused) {
  std::string other_class = test::small_program();
  // Byte 4 of the ELF identification is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the byte
  // order (1 little-endian, 2 big-endian); each is switched to the other value.
  other_class[4] = other_class[4] == 2 ? 1 : 2;
  std::string other_order = test::small_program();
  other_order[5] = other_order[5] == 1 ? 2 : 1;
  for (const std::string& image : {test::with_other_machine(own_executable()), other_class, other_order})
    EXPECT_EQ(verdict(check_program_image(image)), "файл — программа для другого процессора");
}

TEST(ProgramImage, ASharedLibraryOfTheSystemIsRefused) {
  const fs::path zlib = test::loaded_library("libz.so");
  ASSERT_FALSE(zlib.empty()) << "libz is not loaded";
  EXPECT_EQ(verdict(check_program_image(test::read_text(zlib))), "файл — библиотека, а не программа") << zlib;
}

// Offsets in a 64-bit little-endian ELF file.
std::uint64_t field(const std::string& image, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  std::memcpy(&value, image.data() + offset, width);
  return value;
}
void set_field(std::string& image, std::size_t offset, std::size_t width, std::uint64_t value) {
  std::memcpy(image.data() + offset, &value, width);
}

// Calls `change` with the offset of each program header of `type`; false when there is none.
bool for_each_segment(std::string& image, std::uint32_t type, const std::function<void(std::size_t)>& change) {
  bool found = false;
  // e_phoff at offset 32 says where the program headers start and e_phnum at offset 56 how many
  // there are; each entry is 56 bytes, with p_type in its first 4.
  const std::uint64_t phoff = field(image, 32, 8);
  for (std::uint64_t i = 0; i < field(image, 56, 2); ++i) {
    const std::size_t at = phoff + i * 56;
    if (field(image, at, 4) != type) continue;
    change(at);
    found = true;
  }
  return found;
}

// A position-independent program is told from a library by its interpreter or by the mark in
// its dynamic section; a file of another type is no program.
TEST(ProgramImage, TheTypeDecidesBetweenProgramAndLibrary) {
  const std::string program = test::small_program();
  ASSERT_EQ(program[4], 2) << "the cases below read a 64-bit file";
  ASSERT_EQ(field(program, 16, 2), 3u) << "the cases below need a position-independent program";
  // These are the DT_FLAGS_1 dynamic tag and its DF_1_PIE bit.
  constexpr std::uint64_t kFlags1 = 0x6ffffffb;
  constexpr std::uint64_t kPie = 0x08000000;

  std::string without_interpreter = program;
  // Zeroing p_type of the PT_INTERP header (type 3) means the program no longer names an
  // interpreter.
  ASSERT_TRUE(for_each_segment(without_interpreter, 3, [&](std::size_t at) { set_field(without_interpreter, at, 4, 0); }));
  std::string without_either = without_interpreter;
  bool marked = false;
  ASSERT_TRUE(for_each_segment(without_either, 2, [&](std::size_t at) {
    // p_offset at +8 gives where the PT_DYNAMIC data sits in the file; its 16-byte entries (tag,
    // value) end at a tag of 0.
    for (std::size_t entry = field(without_either, at + 8, 8); field(without_either, entry, 8) != 0; entry += 16) {
      if (field(without_either, entry, 8) != kFlags1) continue;
      // Whether the bit was set is recorded before it is cleared, so the first case's expectation
      // and the final check depend on what the linker actually wrote.
      marked = (field(without_either, entry + 8, 8) & kPie) != 0;
      set_field(without_either, entry + 8, 8, field(without_either, entry + 8, 8) & ~kPie);
    }
  }));
  std::string position_dependent = without_either;
  // At e_type (offset 16), 2 marks a position-dependent executable and 1 an object file, where the
  // small program has 3, a shared object.
  set_field(position_dependent, 16, 2, 2);
  std::string relocatable = program;
  set_field(relocatable, 16, 2, 1);
  std::string no_segments = program;
  set_field(no_segments, 56, 2, 0);

  const struct {
    const char* what;
    const std::string& image;
    std::string expected;
  } cases[] = {
      {"no interpreter, marked in its dynamic section", without_interpreter, marked ? "ok" : "файл — библиотека, а не программа"},
      {"neither", without_either, "файл — библиотека, а не программа"},
      {"a position-dependent executable", position_dependent, "ok"},
      {"an object file", relocatable, "файл не является запускаемой программой"},
      {"no program headers", no_segments, "файл не является запускаемой программой"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(check_program_image(c.image)), c.expected) << c.what;
  // Without the PIE mark, the first case expects the same verdict as "neither" and so tests
  // nothing new.
  EXPECT_TRUE(marked) << "the linker marked no position-independent program here";
}

TEST(ProgramImage, SegmentsAndSectionsPastTheEndAreRefused) {
  const std::string program = test::small_program();
  std::string segment_beyond = program;
  // Setting each PT_LOAD header's p_filesz (+32) to the whole file size makes every load segment
  // with a nonzero p_offset end past the file.
  for_each_segment(segment_beyond, 1, [&](std::size_t at) { set_field(segment_beyond, at + 32, 8, program.size()); });
  std::string sections_beyond = program;
  // Raising e_shnum at offset 60 by one lengthens the section header table by one 64-byte entry.
  set_field(sections_beyond, 60, 2, field(program, 60, 2) + 1);
  std::string huge_offset = program;
  // With e_shoff at offset 40 near the top of 64 bits, start plus table size wraps around, and the
  // check must still report the file as incomplete.
  set_field(huge_offset, 40, 8, ~std::uint64_t{0} - 8);
  for (const std::string& image : {segment_beyond, sections_beyond, huge_offset})
    EXPECT_TRUE(incomplete(check_program_image(image))) << verdict(check_program_image(image));
}

// A program with more segments than the header's count field holds keeps 0xffff there and the real
// count in the first section header's sh_info; the reader takes that count.
TEST(ProgramImage, ASegmentCountKeptInTheFirstSectionHeaderIsRead) {
  const std::string program = test::small_program();
  const std::uint64_t count = field(program, 56, 2);
  const std::uint64_t phoff = field(program, 32, 8);
  constexpr std::size_t kShInfo = 44;
  std::string extended = program;
  set_field(extended, 56, 2, 0xffff);
  // e_phnum holds 0xffff while the sh_info field of the section header at e_shoff takes the real
  // count.
  set_field(extended, field(program, 40, 8) + kShInfo, 4, count);
  // The same with one section header, right after the program headers, so that a cut inside the
  // segments leaves it whole: only the segments then reach past the end.
  std::string early_sections = extended;
  const std::uint64_t early = phoff + count * 56;
  // This overwrites the 64 bytes after the program headers with an empty section header, which
  // only works if no segment data lies there; the assert on cut guards that.
  early_sections.replace(early, 64, std::string(64, '\0'));
  set_field(early_sections, early + kShInfo, 4, count);
  set_field(early_sections, 40, 8, early);
  set_field(early_sections, 60, 2, 1);
  // Cut in the middle of the segment that ends last; the first segment (in header order) past the
  // cut is the one named.
  std::uint64_t last_end = 0;
  std::uint64_t last_start = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = phoff + i * 56;
    const std::uint64_t end = field(program, at + 8, 8) + field(program, at + 32, 8);
    if (end > last_end) {
      last_end = end;
      last_start = field(program, at + 8, 8);
    }
  }
  // The cut falls halfway through the segment that ends last, so that segment is cut for certain
  // while the lone section header, ending at early + 64, stays whole.
  const std::uint64_t cut = (last_start + last_end) / 2;
  ASSERT_GT(cut, early + 64) << "the small program's segments lie where the section header was put";
  std::uint64_t named = 0;
  for (std::uint64_t i = 0; i < count && named == 0; ++i) {
    const std::size_t at = phoff + i * 56;
    const std::uint64_t end = field(program, at + 8, 8) + field(program, at + 32, 8);
    // The expected message names the end of the first segment, in header order, that passes the
    // cut, not the furthest end.
    if (end > cut) named = end;
  }
  const struct {
    const char* what;
    std::string image;
    std::string expected;
  } cases[] = {
      {"a whole program", extended, "ok"},
      {"a whole program, its section header early", early_sections, "ok"},
      {"the same cut inside its segments", early_sections.substr(0, cut),
       "файл неполон: его заголовки указывают на " + std::to_string(named) + " байт, а в нём " + std::to_string(cut)},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(check_program_image(c.image)), c.expected) << c.what;
}

// A small PE32+ image put together by hand: a DOS header pointing to the PE header at 0x40, the
// file header, an optional header of 240 bytes and two sections of 0x200 bytes each.
class PeImage {
 public:
  PeImage() : bytes_(0x600, '\0') {
    bytes_[0] = 'M';
    bytes_[1] = 'Z';
    // e_lfanew at 0x3c holds the offset of the PE header.
    put(0x3c, 4, kPe);
    bytes_.replace(kPe, 4, std::string("PE\0\0", 4));
    put(kCoff, 2, 0x8664);
    put(kCoff + 2, 2, 2);     // sections
    put(kCoff + 16, 2, 240);  // optional header size
    put(kCoff + 18, 2, 0x0022);  // executable image, large-address aware
    // 0x20b is the PE32+ optional-header magic; together with machine 0x8664 it matches the x64
    // target the test passes.
    put(kOptional, 2, 0x20b);
    section(0, 0x200, 0x200);
    section(1, 0x400, 0x200);
  }
  PeImage& put(std::size_t offset, std::size_t width, std::uint64_t value) {
    for (std::size_t i = 0; i < width; ++i) bytes_[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return *this;
  }
  PeImage& section(int index, std::uint32_t offset, std::uint32_t size) {
    // The section table follows the 240-byte optional header at 88 + 240 = 328, with 40 bytes per
    // entry; SizeOfRawData is at +16 and PointerToRawData at +20.
    const std::size_t at = kOptional + 240 + 40 * index;
    return put(at + 16, 4, size).put(at + 20, 4, offset);
  }
  PeImage& cut(std::size_t size) {
    bytes_.resize(size);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

  static constexpr std::size_t kPe = 0x40;
  static constexpr std::size_t kCoff = kPe + 4;
  // kOptional is 0x40 + 4 + 20 = 88, after the PE signature and the 20-byte file header.
  static constexpr std::size_t kOptional = kCoff + 20;

 private:
  std::string bytes_;
};

TEST(ProgramImage, PeHeadersAreCheckedLikeElfOnes) {
  const PeTarget x64{0x8664, 0x20b};
  const std::string incomplete_prefix = "файл неполон: его заголовки указывают на ";
  // The optional header ends at 328, the two-entry section table at 408 and the sections at 0x600
  // = 1536. A section at 0x500 ends at 1792, and 0xffffffff twice gives 8589934590 without 32-bit
  // wrap. 0xffff sections need 328 + 65535 × 40 = 2621728 bytes, and a PE header at 0x5f0 needs 24
  // bytes, reaching 1544. An empty section is not bounds-checked.
  const struct {
    const char* what;
    PeImage image;
    std::string expected;
  } cases[] = {
      {"a whole program", PeImage(), "ok"},
      {"the same with an empty section pointing anywhere", PeImage().section(1, 0xffffff00, 0), "ok"},
      {"bytes after the last section", PeImage().cut(0x700), "ok"},
      {"cut in the last section", PeImage().cut(0x5ff), incomplete_prefix + "1536 байт, а в нём 1535"},
      {"cut in the section table", PeImage().cut(0x150), incomplete_prefix + "408 байт, а в нём 336"},
      {"cut in the optional header", PeImage().cut(0x100), incomplete_prefix + "328 байт, а в нём 256"},
      {"a section past the end", PeImage().section(0, 0x500, 0x200), incomplete_prefix + "1792 байт, а в нём 1536"},
      {"a section at the top of the address range", PeImage().section(0, 0xffffffff, 0xffffffff),
       incomplete_prefix + "8589934590 байт, а в нём 1536"},
      {"more sections than the file holds", PeImage().put(PeImage::kCoff + 2, 2, 0xffff),
       incomplete_prefix + "2621728 байт, а в нём 1536"},
      {"the PE header past the end", PeImage().put(0x3c, 4, 0x5f0), incomplete_prefix + "1544 байт, а в нём 1536"},
      {"no PE signature", PeImage().put(PeImage::kPe, 1, 'X'), "файл не является программой для этой системы"},
      {"no DOS signature", PeImage().put(0, 1, 'X'), "файл не является программой для этой системы"},
      {"another machine", PeImage().put(PeImage::kCoff, 2, 0x14c), "файл — программа для другого процессора"},
      {"a 32-bit optional header", PeImage().put(PeImage::kOptional, 2, 0x10b), "файл — программа для другого процессора"},
      {"a library", PeImage().put(PeImage::kCoff + 18, 2, 0x2022), "файл — библиотека, а не программа"},
      {"not an executable image", PeImage().put(PeImage::kCoff + 18, 2, 0x0020), "файл не является запускаемой программой"},
      {"no sections", PeImage().put(PeImage::kCoff + 2, 2, 0), "файл не является запускаемой программой"},
      {"no optional header", PeImage().put(PeImage::kCoff + 16, 2, 0), "заголовки программы повреждены"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(check_pe_program(c.image.bytes(), x64)), c.expected) << c.what;
  // The host's own target must accept the same x64 PE32+ image.
  EXPECT_EQ(verdict(check_pe_program(PeImage().bytes(), this_pe_target())), "ok");
}

// Each system checks its own format: a program of the other is no program here.
TEST(ProgramImage, TheOtherSystemsProgramIsRefused) {
  EXPECT_EQ(verdict(check_program_image(PeImage().bytes())), "файл не является программой для этой системы");
  EXPECT_EQ(verdict(check_pe_program(test::small_program(), this_pe_target())),
            "файл не является программой для этой системы");
}

}  // namespace
}  // namespace kv::platform
