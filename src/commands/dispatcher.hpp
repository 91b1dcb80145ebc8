#pragma once
// The single entry through which the page reaches the native side.
#include <optional>
#include <string>

#include "common/command_reply.hpp"
#include "core/app.hpp"
#include "platform/services.hpp"

namespace kv {

// Runs the command `name` with its JSON arguments; nullopt when no command has that name
// (the bridge then rejects with `command_not_found`).
std::optional<CommandReply> dispatch_command(App& app, const std::string& name, const std::string& args_json,
                                             platform::WindowControl& window);

}  // namespace kv
