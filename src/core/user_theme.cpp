/*
 * Reads and writes a colour theme as a JSON record of 15 fields, driven by two parallel tables:
 * kFields gives each field number its key and whether it may be absent, kTextFields the member
 * that number fills. read_user_theme hands each field number that read_record meets to a callback
 * that stores it, and user_theme_to_value walks the same numbers to rebuild the object, so both
 * tables must keep one order.
 */
#include "core/user_theme.hpp"

#include <array>

namespace kv {

namespace {

// Positions here are the field numbers: only bgId (2) may be absent, every other key is required.
constexpr std::array<json::FieldSpec, kUserThemeFieldCount> kFields{{
    {"name", json::Absent::required},      {"author", json::Absent::required},
    {"bgId", json::Absent::defaulted},     {"bg", json::Absent::required},
    {"panel", json::Absent::required},     {"panel2", json::Absent::required},
    {"line", json::Absent::required},      {"line2", json::Absent::required},
    {"line3", json::Absent::required},     {"chip", json::Absent::required},
    {"chipHover", json::Absent::required}, {"accent", json::Absent::required},
    {"accentHover", json::Absent::required}, {"accentSoft", json::Absent::required},
    {"cyan", json::Absent::required},
}};

// The text fields of a theme by field number; bgId (2) is optional and has no entry.
constexpr std::array<std::string UserTheme::*, kUserThemeFieldCount> kTextFields{
    &UserTheme::name,  &UserTheme::author, nullptr,           &UserTheme::bg,
    &UserTheme::panel, &UserTheme::panel2, &UserTheme::line,  &UserTheme::line2,
    &UserTheme::line3, &UserTheme::chip,   &UserTheme::chipHover, &UserTheme::accent,
    &UserTheme::accentHover, &UserTheme::accentSoft, &UserTheme::cyan};

}  // namespace

std::size_t user_theme_field_id(std::string_view key) {
  for (std::size_t i = 0; i < kFields.size(); ++i)
    if (kFields[i].key == key) return i;
  // One past the last field number, for a key that matches none of them.
  return kUserThemeFieldCount;
}

Result<UserTheme> read_user_theme(json::Reader& reader) {
  UserTheme theme;
  auto seen = json::read_record(reader, "UserTheme", kFields, [&](std::size_t id) -> Status {
    // Field 2 is the optional background id; every other number is stored through the member
    // table.
    if (id == 2) return json::assign(json::read_optional_string(reader), theme.bgId);
    return json::assign(reader.read_string(), theme.*kTextFields[id]);
  });
  if (!seen) return seen.error();
  return theme;
}

Result<UserTheme> user_theme_from_arg(const json::Value& value) {
  return json::read_parsed<UserTheme>(value, read_user_theme);
}

json::Value user_theme_to_value(const UserTheme& theme) {
  json::Value out = json::Value::object();
  for (std::size_t id = 0; id < kUserThemeFieldCount; ++id) {
    const std::string key(kFields[id].key);
    if (id == 2) out[key] = json::optional_value(theme.bgId);
    else out[key] = theme.*kTextFields[id];
  }
  return out;
}

void write_user_theme_json(std::string& out, const UserTheme& theme) {
  out += json::dump_compact(user_theme_to_value(theme));
}

}  // namespace kv
