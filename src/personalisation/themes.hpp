#pragma once
// The player's colour theme in the settings, and the reply that hands a newly installed theme
// to the page.
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/command_call.hpp"
#include "core/user_theme.hpp"

namespace kv {

struct ThemeReply {
  UserTheme theme;
  std::optional<std::string> backgroundId;  // the background selected with it, if any
};

// {"theme":...,"backgroundId":...}, compact.
std::string write_theme_reply(const ThemeReply& reply);

// Makes `theme` the user theme and, when given, `background_id` the selected background; saves.
void store_user_theme(App& app, const UserTheme& theme, const std::optional<std::string>& background_id);

// Clears the user theme (the selected background stays); saves.
void clear_user_theme(App& app);

CommandReply theme_get(CommandCall& call);
CommandReply theme_set(CommandCall& call);
CommandReply theme_reset(CommandCall& call);

}  // namespace kv
