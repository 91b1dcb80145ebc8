#pragma once
#include <string>
#include <string_view>

namespace kv {

// One reply to a page call: a JSON value, or a rejection whose value is a JSON string.
struct CommandReply {
  bool ok = true;
  std::string json;  // the value as JSON text

  static CommandReply value(std::string json_text) { return {true, std::move(json_text)}; }
  static CommandReply null() { return {true, "null"}; }
  // A text as a JSON string; bytes that are not UTF-8 are shown replaced.
  static CommandReply text(std::string_view text);
  static CommandReply reject(std::string_view text);
};

// The text the bridge rejects an unknown command with.
std::string command_not_found(const std::string& name);

}  // namespace kv
