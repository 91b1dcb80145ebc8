/*
 * Reads, replaces and clears the player's user theme in the stored settings and writes the theme
 * replies; the commands change the store only through store_user_theme and clear_user_theme, which
 * do their work inside update_store.
 */
#include "personalisation/themes.hpp"

#include "core/store_file.hpp"

namespace kv {

std::string write_theme_reply(const ThemeReply& reply) {
  std::string out = "{\"theme\":";
  write_user_theme_json(out, reply.theme);
  out += ",\"backgroundId\":";
  // The key is always written, whether or not a background id was chosen, because the id goes
  // through json::optional_value.
  out += json::dump_compact(json::optional_value(reply.backgroundId));
  out += '}';
  return out;
}

void store_user_theme(App& app, const UserTheme& theme, const std::optional<std::string>& background_id) {
  update_store(app, [&](StoreShape& store) {
    store.settings.userTheme = theme;
    if (background_id) store.settings.backgroundId = *background_id;
  });
}

void clear_user_theme(App& app) {
  update_store(app, [](StoreShape& store) { store.settings.userTheme.reset(); });
}

CommandReply theme_get(CommandCall& call) {
  const auto theme = call.app().state().store.lock()->settings.userTheme;
  if (!theme) return CommandReply::null();
  std::string out;
  write_user_theme_json(out, *theme);
  return CommandReply::value(std::move(out));
}

CommandReply theme_set(CommandCall& call) {
  auto theme = call.record_arg<UserTheme>("theme", user_theme_from_arg);
  if (!theme) return CommandReply::reject(theme.message());
  // Passing the theme's own bgId means that a theme without one leaves the selected background as
  // it was.
  store_user_theme(call.app(), *theme, theme->bgId);
  std::string out;
  write_user_theme_json(out, *theme);
  return CommandReply::value(std::move(out));
}

CommandReply theme_reset(CommandCall& call) {
  clear_user_theme(call.app());
  return CommandReply::null();
}

}  // namespace kv
