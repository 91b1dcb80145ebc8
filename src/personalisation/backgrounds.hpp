#pragma once
// The background list: the built-in pictures of the resource folder, then the player's own.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reader.hpp"
#include "core/app.hpp"
#include "core/command_call.hpp"

namespace kv {

struct BackgroundEntry {
  std::string id;        // "b:" or "u:" followed by the file name
  std::string name;      // shown to the player
  std::string file;      // full path as text
  bool builtin = false;
  std::string category;

  bool operator==(const BackgroundEntry&) const = default;
};

inline constexpr std::string_view kBuiltinPrefix = "b:";
inline constexpr std::string_view kOwnPrefix = "u:";

// The category tab of a picture, by its file name without the extension (case matters).
std::string background_category(std::string_view stem);

// The picture names among a folder's entries (extension .png, .jpg, .jpeg or .webp in any case),
// as text, sorted by their bytes. A folder that cannot be listed gives none.
std::vector<std::string> image_names(const std::filesystem::path& folder);

// The entry of one listed picture.
BackgroundEntry background_entry(const std::filesystem::path& folder, const std::string& file_name, bool builtin);

// Syncs the built-ins (see background_sync.hpp), then lists the resource folder and the own folder.
// Never fails: whatever cannot be reached is left out.
std::vector<BackgroundEntry> list_backgrounds(App& app);

// The first entry with this id; ids are only ever looked up, never turned into paths.
std::optional<BackgroundEntry> find_background(const std::vector<BackgroundEntry>& list, std::string_view id);

json::Value background_entry_to_value(const BackgroundEntry& entry);
std::string write_background_list(const std::vector<BackgroundEntry>& list);

// Writes a picture into the own backgrounds folder (created when missing) under a name the program
// made, replacing the file atomically; gives its background id, or the file system's error.
Result<std::string> write_own_picture(App& app, const std::string& file_name, std::string_view bytes);

CommandReply backgrounds_list(CommandCall& call);

}  // namespace kv
