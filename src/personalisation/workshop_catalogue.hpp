#pragma once
// The Workshop catalogue: themes presented as works, kept only in "workshop.json".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reader.hpp"
#include "core/app.hpp"
#include "core/user_theme.hpp"

namespace kv {

struct WorkshopItem {
  std::string id;
  std::string title;
  std::string author;
  std::string description;
  UserTheme theme;
  std::optional<std::string> preview;  // a data URL
  std::uint64_t likes = 0;
  std::uint64_t downloads = 0;
  std::uint64_t created = 0;  // Unix time in milliseconds
  bool installed = false;
  bool liked = false;

  bool operator==(const WorkshopItem&) const = default;
};

// Object form, or the array of the eleven values in key order (`liked` may be left off).
Result<WorkshopItem> read_workshop_item(json::Reader& reader);
Result<WorkshopItem> workshop_item_from_arg(const json::Value& value);
// A whole "workshop.json" text: an array of items and nothing after it.
Result<std::vector<WorkshopItem>> read_workshop_catalogue(std::string_view text);

json::Value workshop_item_to_value(const WorkshopItem& item);
std::string write_workshop_item_json(const WorkshopItem& item);
std::string write_workshop_list_json(const std::vector<WorkshopItem>& items);
// The file's two-space indented form; an empty catalogue is "[]".
std::string workshop_file_text(const std::vector<WorkshopItem>& items);

WorkshopItem builtin_workshop_item(App& app, std::string id, std::string title, std::string description,
                                   UserTheme theme);
// The three works a missing or unreadable catalogue starts with.
std::vector<WorkshopItem> builtin_workshop_items(App& app);

// The catalogue; never fails. A file that cannot be read is replaced by the built-ins; a file that
// reads but is no catalogue gives an empty list and is left as it is.
std::vector<WorkshopItem> load_workshop(App& app);

// Writes the catalogue atomically (after creating the empty folder "workshop" beside it). A file
// in its place that holds something other than a catalogue is first kept aside as
// "workshop.json.<milliseconds>.bak". Failures are ignored.
void save_workshop(App& app, const std::vector<WorkshopItem>& items);

}  // namespace kv
