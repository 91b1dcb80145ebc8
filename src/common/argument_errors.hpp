#pragma once
#include <string_view>

#include "common/result.hpp"

namespace kv {

// The bridge's texts for an argument that a command (or a shell operation) cannot use.
Error argument_error(std::string_view command, std::string_view key, std::string_view reason);
Error missing_argument(std::string_view command, std::string_view key);

}  // namespace kv
