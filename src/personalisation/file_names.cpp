#include "personalisation/file_names.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <memory>

#include "common/safe_path.hpp"
#include "common/utf8.hpp"

namespace kv {

namespace {

using Locale = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)>;

// Letters and digits of every script, by the C library's Unicode tables; ASCII only
// when the UTF-8 locale data is missing.
bool is_letter_or_digit(std::uint32_t cp, locale_t unicode) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return unicode != nullptr && iswalnum_l(static_cast<wint_t>(cp), unicode) != 0;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
  return name.find_first_of("/\\") == std::string_view::npos && safe_relative_path(name).has_value();
}

std::string portable_file_name(std::string_view name) {
  const std::string text = utf8_lossy(name);
  Locale unicode(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr), &freelocale);
  std::string out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t length = utf8_sequence_length(rest);
    const std::string_view sequence = rest.substr(0, length);
    const std::uint32_t cp = utf8_decode(sequence);
    if (cp == '-' || cp == '.' || cp == '_' || is_letter_or_digit(cp, unicode.get())) out.append(sequence);
    else out += '_';
    rest.remove_prefix(length);
  }
  return out;
}

}  // namespace kv
