/*
 * Turns the Workshop catalogue to and from JSON and keeps it in its file. Reading runs
 * json::read_record over the kFields table, and the order of its entries gives the index that
 * read_workshop_item switches on. Writing builds a json::Value for each item and dumps it compact
 * for replies or pretty for the file. load_workshop seeds and saves the three built-in works when
 * the file cannot be read or is not valid UTF-8. save_workshop sets an unreadable file aside
 * before it replaces the file atomically.
 */
#include "personalisation/workshop_catalogue.hpp"

#include <array>

#include "common/utf8.hpp"
#include "core/unreadable_file.hpp"
#include "personalisation/folders.hpp"
#include "platform/files.hpp"

namespace kv {

namespace {

using json::Absent;
using json::assign;

// An entry's position here is the index handed to the callback in read_workshop_item, so entries
// and switch cases must move together; only preview and liked are not marked required.
constexpr std::array<json::FieldSpec, 11> kFields{{
    {"id", Absent::required},        {"title", Absent::required},   {"author", Absent::required},
    {"description", Absent::required}, {"theme", Absent::required}, {"preview", Absent::none},
    {"likes", Absent::required},     {"downloads", Absent::required}, {"created", Absent::required},
    {"installed", Absent::required}, {"liked", Absent::defaulted},
}};

// Accepts only an array and refuses an object with the error text. Items are collected until
// next_element reports no more, so the first bad item fails the whole read.
Result<std::vector<WorkshopItem>> read_items(json::Reader& reader) {
  std::vector<WorkshopItem> items;
  auto shape = reader.begin_record("a sequence");
  if (!shape) return shape.error();
  if (*shape == json::Reader::Shape::object) return reader.error_here("invalid type: map, expected a sequence");
  while (true) {
    auto more = reader.next_element();
    if (!more) return more.error();
    if (!*more) return items;
    auto item = read_workshop_item(reader);
    if (!item) return item.error();
    items.push_back(std::move(*item));
  }
}

constexpr const char* kTeamAuthor = "Kelvaron Team";

// The twelve colours fill the theme's colour fields in order, after the name, the shared author
// and an empty third field.
UserTheme team_theme(std::string name, std::array<const char*, 12> colours) {
  return UserTheme{std::move(name), kTeamAuthor, std::nullopt, colours[0], colours[1], colours[2], colours[3],
                   colours[4], colours[5], colours[6], colours[7], colours[8], colours[9], colours[10], colours[11]};
}

json::Value workshop_list_value(const std::vector<WorkshopItem>& items) {
  json::Value out = json::Value::array();
  for (const auto& item : items) out.push_back(workshop_item_to_value(item));
  return out;
}

}  // namespace

Result<WorkshopItem> read_workshop_item(json::Reader& reader) {
  WorkshopItem item;
  // The default case handles index 10, which is liked.
  auto seen = json::read_record(reader, "WorkshopItem", kFields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(reader.read_string(), item.id);
      case 1: return assign(reader.read_string(), item.title);
      case 2: return assign(reader.read_string(), item.author);
      case 3: return assign(reader.read_string(), item.description);
      case 4: return assign(read_user_theme(reader), item.theme);
      case 5: return json::assign(json::read_optional_string(reader), item.preview);
      case 6: return assign(reader.read_u64(), item.likes);
      case 7: return assign(reader.read_u64(), item.downloads);
      case 8: return assign(reader.read_u64(), item.created);
      case 9: return assign(reader.read_bool(), item.installed);
      default: return assign(reader.read_bool(), item.liked);
    }
  });
  if (!seen) return seen.error();
  return item;
}

Result<WorkshopItem> workshop_item_from_arg(const json::Value& value) {
  return json::read_parsed<WorkshopItem>(value, read_workshop_item);
}

Result<std::vector<WorkshopItem>> read_workshop_catalogue(std::string_view text) {
  return json::read_document<std::vector<WorkshopItem>>(text, read_items);
}

// Keys are written in the kFields order and under its names, so read_workshop_item can read this
// object back.
json::Value workshop_item_to_value(const WorkshopItem& item) {
  json::Value out = json::Value::object();
  out["id"] = item.id;
  out["title"] = item.title;
  out["author"] = item.author;
  out["description"] = item.description;
  out["theme"] = user_theme_to_value(item.theme);
  out["preview"] = json::optional_value(item.preview);
  out["likes"] = item.likes;
  out["downloads"] = item.downloads;
  out["created"] = item.created;
  out["installed"] = item.installed;
  out["liked"] = item.liked;
  return out;
}

std::string write_workshop_item_json(const WorkshopItem& item) {
  return json::dump_compact(workshop_item_to_value(item));
}

std::string write_workshop_list_json(const std::vector<WorkshopItem>& items) {
  return json::dump_compact(workshop_list_value(items));
}

std::string workshop_file_text(const std::vector<WorkshopItem>& items) {
  return json::dump_pretty(workshop_list_value(items));
}

// likes, downloads, installed and liked keep their zero and false defaults; created is the time of
// this call.
WorkshopItem builtin_workshop_item(App& app, std::string id, std::string title, std::string description,
                                   UserTheme theme) {
  WorkshopItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.author = kTeamAuthor;
  item.description = std::move(description);
  item.theme = std::move(theme);
  item.created = now_ms(app);
  return item;
}

std::vector<WorkshopItem> builtin_workshop_items(App& app) {
  std::vector<WorkshopItem> items;
  items.push_back(builtin_workshop_item(
      app, "w-team-amber", "Amber Create", "Латунь и тёплое железо — дух Create.",
      team_theme("Amber Create", {"#100d0a", "#16120d", "#1b1611", "#282017", "#33291d", "#403425", "#1a150f",
                                  "#241d14", "#c4963e", "#d6a54a", "rgba(196,150,62,0.16)", "#d8b464"})));
  items.push_back(builtin_workshop_item(
      app, "w-team-aurora", "Aurora Night", "Холодное сияние для ночного вайба.",
      team_theme("Aurora Night", {"#060a12", "#0a0e18", "#0d1220", "#161c2c", "#1d2537", "#273142", "#111726",
                                  "#18202f", "#3d6cf0", "#4d7cf8", "rgba(61,108,240,0.16)", "#4fc3e8"})));
  items.push_back(builtin_workshop_item(
      app, "w-team-neon", "Neon City", "Розовый неон ночного города.",
      team_theme("Neon City", {"#080b12", "#0b0f18", "#0e131e", "#171e2b", "#1f2836", "#2a3546", "#121824",
                               "#1a2231", "#e0417f", "#ee4f8d", "rgba(224,65,127,0.16)", "#45c7f0"})));
  return items;
}

std::vector<WorkshopItem> load_workshop(App& app) {
  auto text = platform::read_file(workshop_path(app));
  if (!text || !is_valid_utf8(*text)) {
    // The built-ins are saved at once, so the next load reads them from the file and their created
    // times stay fixed.
    auto seeded = builtin_workshop_items(app);
    save_workshop(app, seeded);
    return seeded;
  }
  auto items = read_workshop_catalogue(*text);
  // A file that is read but does not parse gives an empty list, and nothing is saved here, so the
  // file on disk is left as it is.
  if (!items) return {};
  return std::move(*items);
}

void save_workshop(App& app, const std::vector<WorkshopItem>& items) {
  std::error_code ignored;
  // The error_code overload keeps a failure here from throwing; the catalogue is written whether
  // or not the folder was made.
  fs::create_directories(app_data_dir(app) / "workshop", ignored);
  const fs::path path = workshop_path(app);
  // One bad entry must not cost the player the whole catalogue: keep it aside first.
  if (!set_aside_unreadable(app, path, [](std::string_view text) { return read_workshop_catalogue(text).ok(); }))
    return;
  (void)platform::write_file_atomic(path, workshop_file_text(items));
}

}  // namespace kv
