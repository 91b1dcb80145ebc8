/*
 * Builds the list of background pictures shown by the page, with the resource folder's pictures
 * first and the own folder's after them, and stores pictures the user adds. list_backgrounds runs
 * the built-in sync first. image_names then gives each folder's picture files in sorted order, and
 * background_entry turns each name into an id with its folder's prefix, a display name, a path and
 * a category looked up in kCategories. write_background_list sends the result as a compact JSON
 * array of objects.
 */
#include "personalisation/backgrounds.hpp"

#include <algorithm>

#include "common/ascii.hpp"
#include "common/utf8.hpp"
#include "personalisation/background_sync.hpp"
#include "personalisation/folders.hpp"
#include "platform/files.hpp"

namespace kv {

namespace {

struct CategoryRow {
  std::string_view category;
  // Up to nine stems per category; shorter rows are padded with empty views.
  std::array<std::string_view, 9> stems;
};

// A stem matches only exactly and case-sensitively, so "Forest" or "my-forest" falls into
// kOtherCategory.
constexpr std::array<CategoryRow, 4> kCategories{{
    {"Природа", {"lake", "birch", "swamp", "autumn", "forest", "meadow", "winter", "sunrise", "mountains"}},
    {"Город", {"city", "ruins"}},
    {"Космос", {"space", "storm", "aurora"}},
    {"Пустоши", {"desert", "canyon", "volcano"}},
}};

constexpr std::string_view kOtherCategory = "Свои";

// The extension is compared in lower case, so "A.JPG" is listed.
bool has_picture_extension(std::string_view name) {
  const std::string lower = ascii_lowercase(name);
  for (std::string_view extension : {".png", ".jpg", ".jpeg", ".webp"})
    if (lower.ends_with(extension)) return true;
  return false;
}

// The name up to its last ".", without dots left at its end ("a..png" gives "a").
std::string_view picture_stem(std::string_view name) {
  // When there is no dot, rfind gives npos and the whole name is kept; for "a..png" it gives "a."
  // and the loop strips the last dot.
  std::string_view stem = name.substr(0, name.rfind('.'));
  while (!stem.empty() && stem.back() == '.') stem.remove_suffix(1);
  return stem;
}

std::string display_name(std::string_view stem) {
  std::string out(stem);
  // For example "my-forest_2" is shown as "my forest 2".
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '-' || c == '_'; }, ' ');
  return out;
}

void append_folder(std::vector<BackgroundEntry>& list, const fs::path& folder, bool builtin) {
  for (const auto& name : image_names(folder)) list.push_back(background_entry(folder, name, builtin));
}

}  // namespace

std::string background_category(std::string_view stem) {
  // The rows are padded with empty names, which no stem may match.
  if (stem.empty()) return std::string(kOtherCategory);
  for (const auto& row : kCategories)
    if (std::find(row.stems.begin(), row.stems.end(), stem) != row.stems.end()) return std::string(row.category);
  return std::string(kOtherCategory);
}

std::vector<std::string> image_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A missing or unreadable folder gives an empty list.
  if (ec) return names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // An error while stepping ends the listing with the names found so far.
    if (ec) break;
    std::string name = utf8_lossy(it->path().filename().native());
    if (has_picture_extension(name)) names.push_back(std::move(name));
  }
  // The names in one folder differ, so this is a plain byte-wise order in which upper case comes
  // before lower case.
  std::stable_sort(names.begin(), names.end());
  return names;
}

BackgroundEntry background_entry(const fs::path& folder, const std::string& file_name, bool builtin) {
  const std::string_view stem = picture_stem(file_name);
  // Each folder has its own prefix, so the same file name in both folders gives two different ids.
  return BackgroundEntry{
      std::string(builtin ? kBuiltinPrefix : kOwnPrefix) + file_name,
      display_name(stem),
      utf8_lossy((folder / file_name).native()),
      builtin,
      background_category(stem),
  };
}

std::vector<BackgroundEntry> list_backgrounds(App& app) {
  const fs::path builtin_folder = resource_backgrounds_dir(app);
  const fs::path own_folder = backgrounds_dir(app);
  // The sync runs before either folder is read, so pictures fetched now appear in this same list;
  // it runs again on every listing.
  sync_builtin_backgrounds(builtin_folder, own_folder, app.endpoints().cdn);
  std::vector<BackgroundEntry> list;
  // Built-ins come first, so find_background finds a built-in before an own picture with the same
  // id.
  append_folder(list, builtin_folder, true);
  append_folder(list, own_folder, false);
  return list;
}

// A linear search for the first entry with this id; nullopt when none has it.
std::optional<BackgroundEntry> find_background(const std::vector<BackgroundEntry>& list, std::string_view id) {
  for (const auto& entry : list)
    if (entry.id == id) return entry;
  return std::nullopt;
}

json::Value background_entry_to_value(const BackgroundEntry& entry) {
  json::Value out = json::Value::object();
  out["id"] = entry.id;
  out["name"] = entry.name;
  out["file"] = entry.file;
  out["builtin"] = entry.builtin;
  out["category"] = entry.category;
  return out;
}

std::string write_background_list(const std::vector<BackgroundEntry>& list) {
  json::Value out = json::Value::array();
  for (const auto& entry : list) out.push_back(background_entry_to_value(entry));
  return json::dump_compact(out);
}

Result<std::string> write_own_picture(App& app, const std::string& file_name, std::string_view bytes) {
  const fs::path folder = backgrounds_dir(app);
  std::error_code ignored;
  // An error from creating the folder is ignored; a folder that is still missing makes the write
  // fail, and that error is returned.
  fs::create_directories(folder, ignored);
  // A picture of the same name is replaced; the returned id is the one background_entry gives for
  // the own folder.
  KV_TRY(platform::write_file_atomic(folder / file_name, bytes));
  return std::string(kOwnPrefix) + file_name;
}

CommandReply backgrounds_list(CommandCall& call) {
  // Each call lists the folders again and may start a sync with the CDN.
  return CommandReply::value(write_background_list(list_backgrounds(call.app())));
}

}  // namespace kv
