#pragma once
// File names as the page sees them, and names made from outside text.
#include <string>
#include <string_view>

namespace kv {

// A name that stays inside the folder it is joined to: one component, not "." or "..",
// no separator, drive or NUL.
bool is_plain_file_name(std::string_view name);

// Every character that is not a letter or a number (in the Unicode sense), "-", "." or "_"
// replaced by "_".
std::string portable_file_name(std::string_view name);

}  // namespace kv
