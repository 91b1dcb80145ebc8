#include "personalisation/file_names.hpp"

#include <unicode/uchar.h>

#include <cstdint>

#include "common/safe_path.hpp"
#include "common/utf8.hpp"

namespace kv {

namespace {

// Alphabetic, or a number of any kind: decimal digits of every script, letter numbers (Ⅻ) and
// other numbers (², ½, ①).
bool is_letter_or_number(std::uint32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
  return name.find_first_of("/\\") == std::string_view::npos && safe_relative_path(name).has_value();
}

std::string portable_file_name(std::string_view name) {
  const std::string text = utf8_lossy(name);
  std::string out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t length = utf8_sequence_length(rest);
    const std::string_view sequence = rest.substr(0, length);
    const std::uint32_t cp = utf8_decode(sequence);
    if (cp == '-' || cp == '.' || cp == '_' || is_letter_or_number(cp)) out.append(sequence);
    else out += '_';
    rest.remove_prefix(length);
  }
  return out;
}

}  // namespace kv
