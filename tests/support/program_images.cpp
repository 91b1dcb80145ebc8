#include "support/program_images.hpp"

#include <fstream>

#include "support/temp_dir.hpp"

namespace kv::test {

namespace fs = std::filesystem;

std::string small_program() {
  static const std::string bytes = read_text(KV_START_RECORDER);
  return bytes;
}

std::string program_image(const std::string& tag) { return small_program() + tag; }

std::string with_other_machine(std::string program) {
  constexpr std::size_t kMachine = 18;  // e_machine, little-endian here
  const bool x86_64 = program[kMachine] == 62 && program[kMachine + 1] == 0;
  program[kMachine] = static_cast<char>(x86_64 ? 183 : 62);  // AArch64, or x86-64
  program[kMachine + 1] = 0;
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
