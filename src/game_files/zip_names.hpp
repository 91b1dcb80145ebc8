#pragma once
// Entry names that are not flagged as UTF-8 are code page 437.
#include <string>
#include <string_view>

namespace kv {

// IBM PC code page 437 as UTF-8; bytes below 0x80 are ASCII.
std::string decode_cp437(std::string_view bytes);

}  // namespace kv
