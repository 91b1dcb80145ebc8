#include "core/command_reply.hpp"

#include "common/json_reader.hpp"

namespace kv {

CommandReply CommandReply::reject(std::string_view text) {
  // System texts may carry bytes that are not UTF-8 (a path); they are shown replaced.
  return {false, json::dump_compact(json::Value(std::string(text)))};
}

}  // namespace kv
