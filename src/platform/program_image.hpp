#pragma once
// What a program file proves about itself from its headers alone: the processor it was built
// for, that it is a program and not a library, and that it is whole (every part its headers
// name lies inside the file). Plain reading of bytes, for both formats, so that each can be
// checked on any system; the build picks this system's.
#include <cstdint>
#include <string_view>

#include "common/result.hpp"

namespace kv::platform {

// The ELF identity a program must share with the running one.
struct ElfTarget {
  std::uint8_t file_class;  // 1: 32-bit, 2: 64-bit
  std::uint8_t byte_order;  // 1: little-endian, 2: big-endian
  std::uint16_t machine;
};

// The PE identity a program must share with the running one.
struct PeTarget {
  std::uint16_t machine;
  std::uint16_t optional_magic;  // 0x10b: PE32, 0x20b: PE32+
};

// Refuses, with a text without prefix: another class, byte order or machine; a type other than
// an executable (a position-dependent one, or a position-independent one with a program
// interpreter or marked as such in its dynamic section: a plain shared library is refused);
// headers, program segments or the section header table reaching past the file's end.
Status check_elf_program(std::string_view bytes, const ElfTarget& target);

// Refuses, with a text without prefix: no PE header, another machine or optional-header magic,
// a file not marked as an executable image or marked as a library; the headers, the section
// table or a section's raw data reaching past the file's end.
Status check_pe_program(std::string_view bytes, const PeTarget& target);

// The running program's identity in each format.
ElfTarget this_elf_target();
PeTarget this_pe_target();

// The check of this system's format against the running program's identity.
Status check_program_image(std::string_view bytes);

}  // namespace kv::platform
