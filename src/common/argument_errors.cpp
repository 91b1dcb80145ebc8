/*
 * Formats the bridge's argument error texts. missing_argument wraps its own reason inside
 * argument_error, so command "x" and key "y" give "invalid args `y` for command `x`: command x
 * missing required key y".
 */
#include "common/argument_errors.hpp"

#include <string>

namespace kv {

Error argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
               std::string(reason)};
}

Error missing_argument(std::string_view command, std::string_view key) {
  return argument_error(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
}

}  // namespace kv
