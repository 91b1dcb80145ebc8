#pragma once
#include <string>
#include <string_view>

namespace kv {

// Text in double quotes with quote, backslash and control characters (C0, DEL and C1) escaped,
// as the launcher's log lines and reader messages show outside texts.
std::string quoted_text(std::string_view text);

}  // namespace kv
