#include "core/command_reply.hpp"

#include <nlohmann/json.hpp>

namespace kv {

CommandReply CommandReply::reject(std::string_view text) {
  return {false, nlohmann::json(std::string(text)).dump()};
}

}  // namespace kv
