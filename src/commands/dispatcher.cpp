/*
 * Routes page commands by name to native handler functions. A fixed table pairs each command name
 * with a plain function pointer. dispatch_command looks the name up, parses the JSON arguments
 * only for a known command, wraps them with the app and window in a CommandCall, and runs the
 * handler synchronously. is_window_command finds the same handler and then checks it against a
 * second, four-entry table, so window commands are recognised by their function rather than by a
 * second list of names.
 */
#include "commands/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "account/account_commands.hpp"
#include "core/command_call.hpp"
#include "core/core_commands.hpp"
#include "launch/launch_command.hpp"
#include "personalisation/backgrounds.hpp"
#include "personalisation/own_backgrounds.hpp"
#include "personalisation/skins.hpp"
#include "personalisation/theme_file.hpp"
#include "personalisation/themes.hpp"
#include "personalisation/workshop_commands.hpp"
#include "update/update_check.hpp"
#include "update/update_install.hpp"
#include "update/update_swap.hpp"

namespace kv {

namespace {

using Handler = CommandReply (*)(CommandCall&);

// The declared size must match the entries: 38 listed here. A lookup is a linear scan in this
// order, so if a name appeared twice, the first entry would win.
constexpr std::array<std::pair<std::string_view, Handler>, 38> kCommands{{
    {"skin_get", skin_get},
    {"skin_set", skin_set},
    {"skin_set_model", skin_set_model},
    {"skin_reset", skin_reset},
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
    {"backgrounds_list", backgrounds_list},
    {"backgrounds_add", backgrounds_add},
    {"backgrounds_remove", backgrounds_remove},
    {"bg_read_file", bg_read_file},
    {"theme_get", theme_get},
    {"theme_set", theme_set},
    {"theme_reset", theme_reset},
    {"theme_export", theme_export},
    {"theme_import", theme_import},
    {"workshop_list", workshop_list},
    {"workshop_publish", workshop_publish},
    {"workshop_install", workshop_install},
    {"workshop_uninstall", workshop_uninstall},
    {"workshop_like", workshop_like},
    {"auth_login", auth_login},
    {"auth_restore", auth_restore},
    {"auth_logout", auth_logout},
    {"game_launch", game_launch},
    {"game_progress", game_progress},
    {"update_check", update_check},
    {"update_install", update_install},
    {"update_apply", update_apply},
}};

// Matching is by function pointer, so a window command keeps its status under any name in
// kCommands, as long as one of these four functions handles it.
constexpr std::array<Handler, 4> kWindowHandlers{win_minimize, win_maximize, win_close, win_is_maximized};

// nullptr means an unknown name; the empty string and every unlisted name give nullptr.
Handler handler_for(std::string_view name) {
  for (const auto& [command, handler] : kCommands) {
    if (command == name) return handler;
  }
  return nullptr;
}

// Arguments that are not JSON reach no command as named values.
json::Value parse_arguments(const std::string& args_json) {
  // A parse failure is not reported to the caller; the command still runs, with an empty binary
  // value as its arguments.
  auto parsed = json::parse_value(args_json);
  if (parsed) return std::move(*parsed);
  return json::Value::binary({});
}

}  // namespace

std::optional<CommandReply> dispatch_command(App& app, const std::string& name, const std::string& args_json,
                                             platform::WindowControl& window) {
  const Handler handler = handler_for(name);
  // An unknown command is found before its arguments are parsed, so malformed JSON for an unknown
  // name costs nothing.
  if (!handler) return std::nullopt;
  CommandCall call(app, name, parse_arguments(args_json), window);
  return handler(call);
}

bool is_window_command(std::string_view name) {
  const Handler handler = handler_for(name);
  // A name missing from kCommands is not a window command, even if it resembles one.
  return handler && std::find(kWindowHandlers.begin(), kWindowHandlers.end(), handler) != kWindowHandlers.end();
}

}  // namespace kv
