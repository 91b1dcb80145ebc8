#pragma once
#include <string>
#include <string_view>

namespace kv {

// The text with A-Z turned into a-z and every other byte left as it is, whatever the locale.
std::string ascii_lowercase(std::string_view text);

}  // namespace kv
