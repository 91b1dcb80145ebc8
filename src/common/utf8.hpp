#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Length of the well-formed UTF-8 sequence that starts `text` (1 for ASCII), or 0.
std::size_t utf8_sequence_length(std::string_view text);

// The code point of one well-formed sequence, as long as utf8_sequence_length measured it.
char32_t utf8_decode(std::string_view sequence);

bool is_valid_utf8(std::string_view text);

// Outside bytes as UTF-8 text: each maximal ill-formed part becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

// The last `limit` bytes of UTF-8 text; a cut inside a character moves forward past it.
std::string_view utf8_tail(std::string_view text, std::size_t limit);

// The first `limit` bytes of UTF-8 text; a cut inside a character moves back to its start.
std::string_view utf8_head(std::string_view text, std::size_t limit);

}  // namespace kv
