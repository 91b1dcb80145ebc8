#pragma once
// The ".kvstyle" theme file: export of the user theme with the selected background's picture,
// and import of such a file as the user theme.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app.hpp"
#include "core/command_call.hpp"
#include "core/user_theme.hpp"
#include "personalisation/themes.hpp"

namespace kv {

// A theme file as read. Colours keep their order; of a key given twice the later one counts.
struct KvStyle {
  std::optional<std::string> name;
  std::optional<std::string> author;
  std::vector<std::pair<std::string, std::string>> colors;
  std::optional<std::string> background;  // a data URL
};

// Reads the whole text. "colors" is a map of key to colour, or the list of [key, colour]
// pairs that the export writes.
Result<KvStyle> read_kvstyle(std::string_view text);

// The theme of a file: missing name and author take their defaults, missing colours are empty.
UserTheme theme_from_kvstyle(const KvStyle& style);

// The file text: format, name, author, the twelve colours as [key, colour] pairs and the picture
// as a PNG data URL (null without one), two-space indented, without a final line break.
std::string kvstyle_file_text(const UserTheme& theme, const std::optional<std::string>& picture);

// The save dialog's suggestion: the theme's name with every blank and "/" replaced by "_",
// followed by ".kvstyle". The player sees it in the dialog and may change it there.
std::string suggested_export_name(std::string_view theme_name);

// The two commands' work; the error is the text the page is rejected with.
Result<std::string> export_theme(App& app);
Result<ThemeReply> import_theme(App& app);

CommandReply theme_export(CommandCall& call);
CommandReply theme_import(CommandCall& call);

}  // namespace kv
