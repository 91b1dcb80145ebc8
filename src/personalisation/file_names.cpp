#include "personalisation/file_names.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <memory>

#include "common/safe_path.hpp"
#include "common/utf8.hpp"

namespace kv {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes of the longest start of a well-formed sequence at `s` (at least 1): replaced together.
std::size_t ill_formed_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 1;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  std::size_t taken = 1;
  while (taken < length && taken < s.size()) {
    const unsigned char c = byte(taken);
    if (c < low || c > high) break;
    low = 0x80;
    high = 0xBF;
    ++taken;
  }
  return taken;
}

std::uint32_t decode(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 1) return byte(0);
  std::uint32_t cp = byte(0) & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) cp = (cp << 6) | (byte(i) & 0x3F);
  return cp;
}

using Locale = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)>;

// Letters and digits of every script, by the C library's Unicode tables; ASCII only
// when the UTF-8 locale data is missing.
bool is_letter_or_digit(std::uint32_t cp, locale_t unicode) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return unicode != nullptr && iswalnum_l(static_cast<wint_t>(cp), unicode) != 0;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = utf8_sequence_length(bytes);
    if (length > 0) {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    } else {
      out.append(kReplacement);
      bytes.remove_prefix(ill_formed_length(bytes));
    }
  }
  return out;
}

bool is_plain_file_name(std::string_view name) {
  return name.find_first_of("/\\") == std::string_view::npos && safe_relative_path(name).has_value();
}

std::string portable_file_name(std::string_view name) {
  const std::string text = lossy_utf8(name);
  Locale unicode(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr), &freelocale);
  std::string out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t length = utf8_sequence_length(rest);
    const std::string_view sequence = rest.substr(0, length);
    const std::uint32_t cp = decode(sequence);
    if (cp == '-' || cp == '.' || cp == '_' || is_letter_or_digit(cp, unicode.get())) out.append(sequence);
    else out += '_';
    rest.remove_prefix(length);
  }
  return out;
}

}  // namespace kv
