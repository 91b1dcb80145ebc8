#pragma once
#include <cstddef>
#include <string_view>

namespace kv {

// Length of the well-formed UTF-8 sequence that starts `text` (1 for ASCII), or 0.
std::size_t utf8_sequence_length(std::string_view text);

bool is_valid_utf8(std::string_view text);

}  // namespace kv
