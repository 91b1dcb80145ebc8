#pragma once
// Text of entry names: UTF-8 (flagged or from the Unicode path field) or code page 437.
#include <string>
#include <string_view>

namespace kv {

// Bytes that are not UTF-8 become U+FFFD, one per maximal invalid subsequence.
std::string decode_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// IBM PC code page 437 as UTF-8; bytes below 0x80 are ASCII.
std::string decode_cp437(std::string_view bytes);

}  // namespace kv
