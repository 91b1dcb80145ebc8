#include "common/command_reply.hpp"

#include "common/json_reader.hpp"

namespace kv {

namespace {

// System texts may carry bytes that are not UTF-8 (a path); they are shown replaced.
std::string json_string(std::string_view text) { return json::dump_compact(json::Value(std::string(text))); }

}  // namespace

CommandReply CommandReply::text(std::string_view text) { return {true, json_string(text)}; }

CommandReply CommandReply::reject(std::string_view text) { return {false, json_string(text)}; }

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace kv
