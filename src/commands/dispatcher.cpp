#include "commands/dispatcher.hpp"

#include <array>
#include <utility>

#include "core/command_call.hpp"
#include "core/core_commands.hpp"

namespace kv {

namespace {

using Handler = CommandReply (*)(CommandCall&);

CommandReply not_built_yet(CommandCall& call) {
  return CommandReply::reject("Команда " + call.name() + " пока недоступна");
}

constexpr std::array<std::pair<std::string_view, Handler>, 38> kCommands{{
    {"skin_get", not_built_yet},
    {"skin_set", not_built_yet},
    {"skin_set_model", not_built_yet},
    {"skin_reset", not_built_yet},
    {"store_get", store_get},
    {"store_set_settings", store_set_settings},
    {"app_set_last_server", app_set_last_server},
    {"app_version", app_version},
    {"app_pick_java", app_pick_java},
    {"app_open_external", app_open_external},
    {"app_open_game_dir", app_open_game_dir},
    {"log_web_error", log_web_error},
    {"win_minimize", win_minimize},
    {"win_maximize", win_maximize},
    {"win_close", win_close},
    {"win_is_maximized", win_is_maximized},
    {"backgrounds_list", not_built_yet},
    {"backgrounds_add", not_built_yet},
    {"backgrounds_remove", not_built_yet},
    {"bg_read_file", not_built_yet},
    {"theme_get", not_built_yet},
    {"theme_set", not_built_yet},
    {"theme_reset", not_built_yet},
    {"theme_export", not_built_yet},
    {"theme_import", not_built_yet},
    {"workshop_list", not_built_yet},
    {"workshop_publish", not_built_yet},
    {"workshop_install", not_built_yet},
    {"workshop_uninstall", not_built_yet},
    {"workshop_like", not_built_yet},
    {"auth_login", not_built_yet},
    {"auth_restore", not_built_yet},
    {"auth_logout", not_built_yet},
    {"game_launch", not_built_yet},
    {"game_progress", not_built_yet},
    {"update_check", not_built_yet},
    {"update_install", not_built_yet},
    {"update_apply", not_built_yet},
}};

// Arguments that are not JSON reach no command as named values.
json::Value parse_arguments(const std::string& args_json) {
  auto parsed = json::parse_value(args_json);
  if (parsed) return std::move(*parsed);
  return json::Value::binary({});
}

}  // namespace

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

std::optional<CommandReply> dispatch_command(App& app, const std::string& name, const std::string& args_json,
                                             platform::WindowControl& window) {
  for (const auto& [command, handler] : kCommands) {
    if (command != name) continue;
    CommandCall call(app, name, parse_arguments(args_json), window);
    return handler(call);
  }
  return std::nullopt;
}

}  // namespace kv
