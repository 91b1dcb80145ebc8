#pragma once
#include <string_view>

namespace kv {

// Stops the program with a message: for the few conditions the launcher cannot go on from.
[[noreturn]] void fatal(std::string_view message);

}  // namespace kv
