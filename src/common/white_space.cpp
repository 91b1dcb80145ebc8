/*
 * Finds Unicode white space in UTF-8 text by decoding one character at a time with the utf8
 * helpers. A byte that does not start a well-formed sequence counts as one ordinary character, so
 * bad input never reads as space and never stalls a loop. Trimming and splitting both rest on
 * space_length and char_length, the two step sizes.
 */
#include "common/white_space.hpp"

#include "common/utf8.hpp"

namespace kv {

namespace {

// Length of the white-space character that starts `text`, or 0.
std::size_t space_length(std::string_view text) {
  const std::size_t length = utf8_sequence_length(text);
  if (length == 0) return 0;
  return is_white_space(utf8_decode(text.substr(0, length))) ? length : 0;
}

// Length of the character (or invalid byte) that starts `text`.
std::size_t char_length(std::string_view text) {
  const std::size_t length = utf8_sequence_length(text);
  return length == 0 ? 1 : length;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t n = space_length(text)) text.remove_prefix(n);
  // Walk forward so that multi-byte characters are decoded from their first byte.
  std::size_t end = 0;
  // `end` is the byte just after the last character that is not space. For "a", space, U+3000: pos
  // goes 1, 2, 5 while end stays 1, so "a" is returned.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::string_view rest = text.substr(pos);
    const std::size_t space = space_length(rest);
    pos += space != 0 ? space : char_length(rest);
    if (space == 0) end = pos;
  }
  return text.substr(0, end);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  while (!text.empty()) {
    // A run of space closes the current piece; an empty piece is never pushed, so leading or
    // repeated space adds nothing.
    if (const std::size_t space = space_length(text)) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
      text.remove_prefix(space);
      continue;
    }
    const std::size_t length = char_length(text);
    // Invalid bytes are kept in the piece unchanged.
    piece.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace kv
