#pragma once
// File names as the page sees them, and names made from outside text.
#include <string>
#include <string_view>

namespace kv {

// The bytes as UTF-8 text, each ill-formed stretch replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A name that stays inside the folder it is joined to: one component, not "." or "..",
// no separator, drive or NUL.
bool is_plain_file_name(std::string_view name);

// Every character that is not a letter, a digit, "-", "." or "_" replaced by "_".
std::string portable_file_name(std::string_view name);

}  // namespace kv
