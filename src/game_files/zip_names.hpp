#pragma once
// Text of entry names: UTF-8 when flagged, code page 437 otherwise.
#include <string>
#include <string_view>

namespace kv {

// Bytes that are not UTF-8 become U+FFFD, one per maximal invalid subsequence.
std::string decode_utf8_lossy(std::string_view bytes);

// IBM PC code page 437 as UTF-8; bytes below 0x80 are ASCII.
std::string decode_cp437(std::string_view bytes);

}  // namespace kv
