#pragma once
// A colour theme: name, author, optional background and twelve colours.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_reader.hpp"

namespace kv {

struct UserTheme {
  std::string name;
  std::string author;
  std::optional<std::string> bgId;
  std::string bg, panel, panel2, line, line2, line3, chip, chipHover, accent, accentHover, accentSoft, cyan;

  bool operator==(const UserTheme&) const = default;
};

inline constexpr std::size_t kUserThemeFieldCount = 15;

// The field number 0..14 of a key in field order, or 15 for any other key.
std::size_t user_theme_field_id(std::string_view key);

// Reads one theme at the reader's position (object or 15-element array form).
Result<UserTheme> read_user_theme(json::Reader& reader);
// From a command argument: null is refused.
Result<UserTheme> user_theme_from_arg(const json::Value& value);

json::Value user_theme_to_value(const UserTheme& theme);
void write_user_theme_json(std::string& out, const UserTheme& theme);

}  // namespace kv
