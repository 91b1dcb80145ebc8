/*
 * Writes and reads ".kvstyle" theme files. Export turns the stored user theme into JSON text, adds
 * the selected background's picture as a data URL, and writes it where the save dialog points.
 * Import reads a bounded amount of the chosen file, checks it is UTF-8, parses it into a KvStyle,
 * builds a UserTheme from it, saves any carried picture as an own background, and only then stores
 * the theme with that background id. Any failure before the store step stores nothing.
 */
#include "personalisation/theme_file.hpp"

#include <array>

#include "common/utf8.hpp"
#include "personalisation/background_sync.hpp"
#include "personalisation/backgrounds.hpp"
#include "personalisation/data_url.hpp"
#include "personalisation/own_backgrounds.hpp"
#include "platform/files.hpp"

namespace kv {

namespace {

const std::vector<platform::FileFilter> kStyleFilters{{"Kelvaron Style", {"kvstyle"}}};

// A theme file is a few texts and at most one picture in Base64: a file larger than the largest
// picture's Base64 and a margin for the rest is refused before it is read, and the read stops
// there too (a file that grows meanwhile, a pipe).
constexpr std::uintmax_t kLargestThemeFileBytes = (kLargestPictureBytes + 2) / 3 * 4 + (std::uintmax_t{1} << 20);

constexpr std::string_view kPairExpectation = "a [key, colour] pair";
constexpr std::size_t kFirstColourField = 3;  // name, author and bgId come first

bool is_colour_key(std::string_view key) {
  const std::size_t id = user_theme_field_id(key);
  // Only ids from kFirstColourField up to the field count are colours; name, author and bgId, or
  // any other key outside that range, are never taken from a file.
  return id >= kFirstColourField && id < kUserThemeFieldCount;
}

// One exported colour: ["key", "colour"].
Result<std::pair<std::string, std::string>> read_colour_pair(json::Reader& reader) {
  KV_TRY(reader.begin_array(kPairExpectation));
  std::array<std::string, 2> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto more = reader.next_element();
    if (!more) return more.error();
    // A pair with fewer than two elements is refused with its length; a third element is refused
    // by end_array.
    if (!*more) return reader.invalid_length(i, kPairExpectation);
    auto text = reader.read_string();
    if (!text) return text.error();
    texts[i] = std::move(*text);
  }
  KV_TRY(reader.end_array());
  return std::pair{std::move(texts[0]), std::move(texts[1])};
}

Status read_colours(json::Reader& reader, std::vector<std::pair<std::string, std::string>>& colours) {
  auto none = reader.take_null();
  if (!none) return none.error();
  // A null "colors" leaves the list empty.
  if (*none) return {};
  auto shape = reader.begin_record("a map");
  if (!shape) return shape.error();
  // The array branch returns from inside its loop, so the key loop below reads only the map form.
  if (*shape == json::Reader::Shape::array) {
    while (true) {
      auto more = reader.next_element();
      if (!more) return more.error();
      if (!*more) return {};
      auto pair = read_colour_pair(reader);
      if (!pair) return pair.error();
      colours.push_back(std::move(*pair));
    }
  }
  while (true) {
    auto key = reader.next_key();
    if (!key) return key.error();
    if (!*key) return {};
    auto text = reader.read_string();
    if (!text) return text.error();
    colours.emplace_back(std::move(**key), std::move(*text));
  }
}

Result<KvStyle> read_kvstyle_record(json::Reader& reader) {
  static constexpr std::array<json::FieldSpec, 4> kFields{{{"name", json::Absent::none},
                                                           {"author", json::Absent::none},
                                                           {"colors", json::Absent::none},
                                                           {"background", json::Absent::none}}};
  KvStyle style;
  // Every field may be absent; index 3, background, falls to the default case.
  auto seen = json::read_record(reader, "KvStyle", kFields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return json::assign(json::read_optional_string(reader), style.name);
      case 1: return json::assign(json::read_optional_string(reader), style.author);
      case 2: return read_colours(reader, style.colors);
      default: return json::assign(json::read_optional_string(reader), style.background);
    }
  });
  if (!seen) return seen.error();
  return style;
}

// The picture of the selected background, when it is listed and can be read.
std::optional<std::string> selected_picture(App& app, const std::string& background_id) {
  // An id that is not listed yields no picture, so only listed files are ever read for export.
  const auto entry = find_background(list_backgrounds(app), background_id);
  if (!entry) return std::nullopt;
  return read_listed_picture(app, entry->file);
}

Result<std::string> read_theme_file(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  // A size that cannot be read, as for a pipe, is not refused here; the bounded read still stops
  // at the limit.
  if (!ec && size > kLargestThemeFileBytes) return make_error(picture_too_large_text());
  return platform::read_file_at_most(path, kLargestThemeFileBytes);
}

}  // namespace

Result<KvStyle> read_kvstyle(std::string_view text) { return json::read_document<KvStyle>(text, read_kvstyle_record); }

UserTheme theme_from_kvstyle(const KvStyle& style) {
  UserTheme base;
  // Defaults for a file without a name or author.
  base.name = style.name.value_or("Моя тема");
  base.author = style.author.value_or("неизвестный");
  json::Value value = user_theme_to_value(base);
  // Colours are applied in file order, so a key given twice keeps its later value.
  for (const auto& [key, colour] : style.colors)
    if (is_colour_key(key)) value[key] = colour;
  // Every key is present, so the record's own reader cannot refuse it.
  auto theme = user_theme_from_arg(value);
  // If the reader still refuses the record, the defaults are used and every colour from the file
  // is dropped.
  return theme ? std::move(*theme) : base;
}

std::string kvstyle_file_text(const UserTheme& theme, const std::optional<std::string>& picture) {
  json::Value colours = json::Value::array();
  const json::Value fields = user_theme_to_value(theme);
  for (const auto& [key, value] : fields.items())
    if (is_colour_key(key)) colours.push_back(json::Value::array({key, value}));
  json::Value file = json::Value::object();
  file["format"] = 1;
  file["name"] = theme.name;
  file["author"] = theme.author;
  file["colors"] = std::move(colours);
  // The picture is labelled PNG whatever its format; import looks only at the payload after the
  // comma, so the label does not matter there.
  file["background"] = picture ? json::Value(make_data_url("image/png", *picture)) : json::Value(nullptr);
  return json::dump_pretty(file);
}

std::string suggested_export_name(std::string_view theme_name) {
  std::string out(theme_name);
  // Only ASCII blanks and "/" change: "My theme/2" becomes "My_theme_2.kvstyle".
  for (char& c : out)
    if (c == ' ' || c == '/') c = '_';
  return out + ".kvstyle";
}

Result<std::string> export_theme(App& app) {
  // The theme is copied out of the store; the background id is read under a second lock.
  const auto theme = app.state().store.lock()->settings.userTheme;
  if (!theme) return make_error("Пользовательская тема не задана — создайте её в Workshop");
  const std::string background_id = app.state().store.lock()->settings.backgroundId;

  // The file text, picture included, is built before the dialog opens.
  const std::string text = kvstyle_file_text(*theme, selected_picture(app, background_id));
  auto* dialogs = app.services().dialogs;
  // Without a dialog service the export fails with the same text as a cancel.
  if (dialogs == nullptr) return make_error("Сохранение отменено");
  const auto answer = dialogs->save_file(kStyleFilters, suggested_export_name(theme->name));
  if (answer.kind == platform::DialogAnswer::Kind::cancelled) return make_error("Сохранение отменено");
  if (answer.kind == platform::DialogAnswer::Kind::not_a_local_file) return make_error("Некорректный путь");
  // Written whole or not at all: an existing file is never left half-replaced, and keeps the
  // permissions the player gave it. A chosen link stays a link; the file it points to gets the theme.
  KV_TRY(platform::replace_file_keeping_mode(platform::followed_link(answer.path), text));
  // The chosen path, not the link's target, is what the page is given.
  return utf8_lossy(answer.path.native());
}

Result<ThemeReply> import_theme(App& app) {
  auto* dialogs = app.services().dialogs;
  if (dialogs == nullptr) return make_error("Импорт отменён");
  const auto answer = dialogs->open_file(kStyleFilters);
  if (answer.kind == platform::DialogAnswer::Kind::cancelled) return make_error("Импорт отменён");
  if (answer.kind == platform::DialogAnswer::Kind::not_a_local_file) return make_error("Некорректный путь");

  // A file over the bound is refused with the picture-size text.
  auto text = read_theme_file(answer.path);
  if (!text) return text.error();
  // Invalid UTF-8 is refused before JSON parsing begins.
  if (!is_valid_utf8(*text)) return make_error("stream did not contain valid UTF-8");
  auto style = read_kvstyle(*text);
  if (!style) return style.error();

  ThemeReply reply{theme_from_kvstyle(*style), std::nullopt};
  if (style->background) {
    auto picture = carried_picture(*style->background);
    // An oversized picture fails the whole import, and the theme is not stored.
    if (!picture) return picture.error();
    if (*picture) {
      // The picture is saved under a clock-made name before the theme refers to it.
      auto id = write_own_picture(app, "theme-" + std::to_string(now_ms(app)) + ".png", **picture);
      if (!id) return id.error();
      reply.backgroundId = std::move(*id);
    }
  }
  // Without a carried picture the theme is stored with no background id.
  store_user_theme(app, reply.theme, reply.backgroundId);
  return reply;
}

CommandReply theme_export(CommandCall& call) {
  auto path = export_theme(call.app());
  // The page is rejected with the error's text.
  if (!path) return CommandReply::reject(path.message());
  return CommandReply::text(*path);
}

CommandReply theme_import(CommandCall& call) {
  auto reply = import_theme(call.app());
  if (!reply) return CommandReply::reject(reply.message());
  // The reply carries the stored theme and the new background id, if any.
  return CommandReply::value(write_theme_reply(*reply));
}

}  // namespace kv
