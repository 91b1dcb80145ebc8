/*
 * Pulls named arguments out of a call's JSON. value_arg finds the raw value; text_arg and
 * record_arg turn a reader's failure into an argument error naming the command and the key.
 */
#include "core/command_call.hpp"

namespace kv {

Error CommandCall::argument_error(std::string_view key, std::string_view reason) const {
  return kv::argument_error(name_, key, reason);
}

Result<json::Value> CommandCall::value_arg(std::string_view key) const {
  if (args_.is_object()) {
    auto it = args_.find(std::string(key));
    if (it != args_.end()) return *it;
  } else if (args_.is_binary()) {
    return argument_error(key, "command " + name_ + " expected a value for key " + std::string(key) +
                                   " but the IPC call used a bytes payload");
  }
  return missing_argument(name_, key);
}

Result<std::string> CommandCall::text_arg(std::string_view key) const {
  return record_arg<std::string>(key, [](const json::Value& v) {
    // A value that is not a JSON string is refused with the reader's message.
    return json::read_parsed<std::string>(v, [](json::Reader& r) { return r.read_string(); });
  });
}

}  // namespace kv
