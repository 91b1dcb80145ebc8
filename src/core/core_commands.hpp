#pragma once
// The store, settings, window and app commands.
#include "common/product.hpp"
#include "core/command_call.hpp"

namespace kv {

CommandReply store_get(CommandCall& call);
CommandReply store_set_settings(CommandCall& call);

CommandReply win_minimize(CommandCall& call);
CommandReply win_maximize(CommandCall& call);
CommandReply win_close(CommandCall& call);
CommandReply win_is_maximized(CommandCall& call);

CommandReply app_version(CommandCall& call);
CommandReply app_pick_java(CommandCall& call);
CommandReply app_open_external(CommandCall& call);
CommandReply app_open_game_dir(CommandCall& call);
CommandReply app_set_last_server(CommandCall& call);
CommandReply log_web_error(CommandCall& call);

// The settings after laying `patch` over them: all or nothing.
Settings apply_settings_patch(const Settings& current, const json::Value& patch);

}  // namespace kv
