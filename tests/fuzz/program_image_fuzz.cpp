// The check of a downloaded launcher's headers on any bytes: the first byte picks the format
// (even: ELF, odd: PE), the rest is the file, checked against the running program's identity.
// Beside the sanitizers: bytes appended to an accepted program leave it accepted, as nothing
// past the parts its headers name may be read as one of them.
#include <string>

#include "fuzz_check.hpp"
#include "platform/program_image.hpp"

namespace {

kv::Status check(bool pe, std::string_view bytes) {
  return pe ? kv::platform::check_pe_program(bytes, kv::platform::this_pe_target())
            : kv::platform::check_elf_program(bytes, kv::platform::this_elf_target());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool pe = (data[0] & 1) != 0;
  const std::string image(kv::fuzz::as_text(data + 1, size - 1));
  if (check(pe, image).ok())
    kv::fuzz::check(check(pe, image + std::string(64, '\x7f')).ok(), "bytes appended to a program refused it");
  return 0;
}
