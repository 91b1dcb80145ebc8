#pragma once
// The single entry through which the page reaches the native side.
#include <optional>
#include <string>
#include <string_view>

#include "common/command_reply.hpp"
#include "core/app.hpp"
#include "platform/services.hpp"

namespace kv {

// Runs the command `name` with its JSON arguments; nullopt when no command has that name
// (the bridge then rejects with `command_not_found`).
std::optional<CommandReply> dispatch_command(App& app, const std::string& name, const std::string& args_json,
                                             platform::WindowControl& window);

// Whether `name` is one of the commands that only act on the calling window (minimise, maximise,
// close, whether it is maximised): the shell runs those at once, never behind a slow command.
bool is_window_command(std::string_view name);

}  // namespace kv
