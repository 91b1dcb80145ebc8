#include "common/command_reply.hpp"

#include <algorithm>

#include "common/json_reader.hpp"

namespace kv {

namespace {

// Printable ASCII other than the quote and the backslash stands in a JSON string as it is. The
// longest texts (a picture's data URL) are such; they skip the writer and its copies.
bool needs_no_escape(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

// System texts may carry bytes that are not UTF-8 (a path); they are shown replaced.
std::string json_string(std::string_view text) {
  if (!needs_no_escape(text)) return json::dump_compact(json::Value(std::string(text)));
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace

CommandReply CommandReply::text(std::string_view text) { return {true, json_string(text)}; }

CommandReply CommandReply::reject(std::string_view text) { return {false, json_string(text)}; }

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace kv
