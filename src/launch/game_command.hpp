#pragma once
// The Java command line of a prepared version.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reader.hpp"
#include "common/result.hpp"
#include "core/app.hpp"
#include "core/auth_state.hpp"
#include "core/settings.hpp"
#include "game_files/prepare_version.hpp"
#include "game_files/version_json.hpp"

namespace kv {

struct GameCommand {
  std::vector<std::string> args;  // the program first, then its arguments
  std::filesystem::path working_dir;  // the instance folder
};

using PlaceholderTable = std::map<std::string, std::string, std::less<>>;

// <game>/instances/<version id>: the game's working folder.
std::filesystem::path instance_dir(const std::filesystem::path& game_dir, const std::string& version_id);

// "kelvaron-natives-<version id>" in the user's private temporary folder.
Result<std::filesystem::path> launch_natives_dir(App& app, const std::string& version_id);

// Replaces every "${key}" of a key in `table` in one pass from left to right; values are never
// looked at again, so a name such as "${auth_uuid}" given by a server stays as it is. Unknown
// keys stay as written.
std::string fill_placeholders(std::string_view text, const PlaceholderTable& table);

// Appends what one element of a version's argument list yields: a text, or an object's value
// when its rules allow it (malformed rules count as none).
void expand_arguments(const json::Value& element, const PlaceholderTable& table, std::vector<std::string>& out);

// Whether a game argument asks for quick play, which the launcher does not offer.
bool is_quick_play_argument(const json::Value& element);

// The version document with its parent (one level) merged in as the command line needs it.
// A missing or unreadable-as-JSON parent is no merge; a parent that exists but cannot be read
// is an error.
Result<VersionJson> read_merged_version(const PreparedVersion& prepared);

// Builds the command line; creates the instance folder and fills the natives folder on the way
// and writes one line to "launch.log".
Result<GameCommand> build_command(App& app, const PreparedVersion& prepared, const std::filesystem::path& java,
                                  const Settings& settings, const AuthState& identity);

}  // namespace kv
