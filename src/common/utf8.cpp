/*
 * Validates, decodes, encodes and cuts UTF-8 text. utf8_sequence_length is the one validator: it
 * refuses overlong forms, surrogates and code points above U+10FFFF. is_valid_utf8 and utf8_lossy
 * walk text with it, and utf8_decode relies on a length it measured. utf8_lossy turns to
 * ill_formed_length only to decide how many bad bytes a single U+FFFD covers. utf8_head and
 * utf8_tail count bytes and only step off continuation bytes; they never validate.
 */
#include "common/utf8.hpp"

#include <cstdint>

namespace kv {

namespace {

// U+FFFD, the replacement character, encoded in UTF-8.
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
  // Narrowed second-byte ranges: E0 needs A0 or more (no overlong), ED stops at 9F (no
  // surrogates), F0 needs 90 or more, and F4 stops at 8F (nothing above U+10FFFF).
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  std::size_t taken = 1;
  while (taken < length && taken < s.size()) {
    const unsigned char c = byte(taken);
    if (c < low || c > high) break;
    // Only the second byte has a narrowed range; every later byte may be anything from 80 to BF.
    low = 0x80;
    high = 0xBF;
    ++taken;
  }
  // E0 80 gives 1, since 80 is below A0, so E0 and then 80 each become their own U+FFFD. E2 82 at
  // the end of the input gives 2, so both bytes share one replacement.
  return taken;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8_sequence_length(std::string_view s) {
  if (s.empty()) return 0;
  if (static_cast<unsigned char>(s[0]) < 0x80) return 1;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t len;
  std::uint32_t cp;
  // C0 and C1 could only start overlong two-byte forms, and F5 or above only values past U+10FFFF,
  // so these leads are refused at once.
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
  else return 0;
  // A sequence cut short by the end of the text is refused, not decoded in part.
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // This catches the remaining bad forms after decoding. E0 80 80 decodes to 0, which is below
  // 0x800, and ED A0 80 decodes to D800, a surrogate; both give 0.
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return len;
}

char32_t utf8_decode(std::string_view sequence) {
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The mask is chosen by the sequence length, so the sequence must hold 1 to 4 bytes.
  char32_t cp = static_cast<unsigned char>(sequence[0]) & kLeadMask[sequence.size()];
  for (std::size_t i = 1; i < sequence.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return cp;
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t len = utf8_sequence_length(text);
    if (len == 0) return false;
    text.remove_prefix(len);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = utf8_sequence_length(bytes);
    if (length > 0) {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    } else {
      out.append(kReplacement);
      // ill_formed_length is at least 1, so the loop always moves forward.
      bytes.remove_prefix(ill_formed_length(bytes));
    }
  }
  return out;
}

// The byte count follows the code point's range. U+20AC gives E2, then 0x80|((0x20AC>>6)&0x3F) =
// 82, then 0x80|0x2C = AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string_view utf8_tail(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // The result can be shorter than `limit`, or even empty. For 61 E2 82 AC with limit 2, start
  // moves from 2 past 82 and AC to 4, and nothing is left.
  std::size_t start = text.size() - limit;
  while (start < text.size() && is_continuation(text[start])) ++start;
  return text.substr(start);
}

std::string_view utf8_head(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[limit] is the first byte left out; if it continues a character, the cut moves back to
  // that character's lead. For 61 E2 82 AC with limit 2, the result is "a".
  std::size_t end = limit;
  while (end > 0 && is_continuation(text[end])) --end;
  return text.substr(0, end);
}

}  // namespace kv
