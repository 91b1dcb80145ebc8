/*
 * Builds test program files from the start recorder binary: tagged copies, copies carrying an
 * identity answer after the program's parts, and ELF copies with another machine or an interpreter
 * name that names no file. It also finds the real path of a loaded shared library.
 */
#include "support/program_images.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>

#include "common/product.hpp"
#include "support/temp_dir.hpp"

namespace kv::test {

namespace fs = std::filesystem;

std::string small_program() {
  // Read from disk on the first call only; later calls copy the cached bytes.
  static const std::string bytes = read_text(KV_START_RECORDER);
  return bytes;
}

std::string program_image(const std::string& tag) { return small_program() + tag; }

std::string answering_image(const std::string& answer, const std::string& tag, int exit_code) {
  // With exit code 3, tag "t" and answer "v", the appended text is t, a newline,
  // "kelvaron-identity 3: v" and a newline; exit code 0 drops the " 3".
  const std::string code = exit_code == 0 ? "" : " " + std::to_string(exit_code);
  return program_image(tag + "\nkelvaron-identity" + code + ": " + answer + "\n");
}

std::string launcher_image(const std::string& version, const std::string& tag, int exit_code) {
  return answering_image(std::string(kAppIdentifier) + " " + version, tag, exit_code);
}

std::string with_other_machine(std::string program) {
  constexpr std::size_t kMachine = 18;  // e_machine, little-endian here
  const bool x86_64 = program[kMachine] == 62 && program[kMachine + 1] == 0;
  program[kMachine] = static_cast<char>(x86_64 ? 183 : 62);  // AArch64, or x86-64
  program[kMachine + 1] = 0;
  return program;
}

std::string with_missing_interpreter(std::string program) {
  const auto field = [&](std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    std::memcpy(&value, program.data() + offset, width);
    return value;
  };
  constexpr std::uint32_t kInterpreter = 3;  // PT_INTERP
  // Little-endian ELF64 fields: the header count is at byte 56, the table offset at byte 32, each
  // header is 56 bytes, its type comes first and its file offset sits at byte 8.
  for (std::uint64_t i = 0; i < field(56, 2); ++i) {
    const std::size_t header = field(32, 8) + i * 56;
    if (field(header, 4) != kInterpreter) continue;
    const std::size_t start = field(header + 8, 8);
    const std::size_t end = program.find('\0', start);
    // Only the name after the last slash turns into x's, so the folder and the string's length
    // stay the same.
    for (std::size_t at = program.rfind('/', end) + 1; at < end; ++at) program[at] = 'x';
  }
  return program;
}

fs::path loaded_library(std::string_view name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const fs::path path = line.substr(slash);
    if (path.filename().string().starts_with(name)) return fs::canonical(path);
  }
  return {};
}

}  // namespace kv::test
