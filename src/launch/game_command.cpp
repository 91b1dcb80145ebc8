/*
 * Turns a prepared version into the Java command line and its working folder. build_command reads
 * the version document with its parent merged in, creates the instance folder, copies the
 * extracted natives into a private temporary folder, then fills a placeholder table. The classpath
 * is added to that table only after the log line is written, and argument_list needs it there. The
 * arguments come in a fixed order: the launcher's own JVM options, the user's JVM options, the
 * version's JVM arguments, "-cp" when still needed, the main class, the version's game arguments
 * without quick play, and the window size.
 */
#include "launch/game_command.hpp"

#include <algorithm>
#include <cstdio>

#include "common/safe_path.hpp"
#include "common/utf8.hpp"
#include "common/white_space.hpp"
#include "game_files/rules.hpp"
#include "game_files/version_documents.hpp"
#include "launch/launch_log.hpp"
#include "platform/files.hpp"
#include "platform/system_facts.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

// These two values are used both by the launcher placeholders and by the "-D" brand options.
constexpr const char* kLauncherBrand = "KelvaronLauncher";
constexpr const char* kLauncherBrandVersion = "1.0.0";

std::string path_text(const fs::path& path) { return utf8_lossy(path.string()); }

// Fails with the read error's text, or with a fixed text when the bytes are not valid UTF-8.
Result<std::string> read_utf8_file(const fs::path& path) {
  auto text = platform::read_file(path);
  if (!text) return text.error();
  if (!is_valid_utf8(*text)) return make_error("stream did not contain valid UTF-8");
  return text;
}

// Follows links, as reading the file does: a dangling link counts as missing.
bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  // True only when the status query set no error code.
  return !ec;
}

// Both argument lists, the parent's first; a missing list counts as empty.
void merge_arguments(VersionJson& child, std::optional<Args> parent) {
  // No parent list leaves the child untouched; a child without any arguments takes the parent's
  // whole.
  if (!parent) return;
  if (!child.arguments) {
    child.arguments = std::move(parent);
    return;
  }
  // Example: parent jvm [a], child jvm [b] gives [a, b]; a missing side counts as empty, so
  // afterwards both lists exist.
  auto join = [](std::optional<std::vector<json::Value>>& own, std::optional<std::vector<json::Value>>& inherited) {
    std::vector<json::Value> joined = inherited.value_or(std::vector<json::Value>{});
    if (own) joined.insert(joined.end(), own->begin(), own->end());
    own = std::move(joined);
  };
  join(child.arguments->jvm, parent->jvm);
  join(child.arguments->game, parent->game);
}

// A new file renamed over the old one, never a rewrite in place: a game still running has the old
// library mapped and keeps it, and a copy cut short never stands under the library's name.
void replace_with_copy(const fs::path& from, const fs::path& to) {
  const fs::path part = platform::temporary_sibling(to);
  std::error_code ec;
  fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
  // Any failure is silent: the temporary copy is removed and the old file, if any, stays in place.
  if (ec || !platform::rename_replace(part, to)) fs::remove(part, ec);
}

// Copies what was extracted beside the natives archives; the archives themselves stay behind.
Status copy_natives(const fs::path& from, const fs::path& to) {
  // A natives folder that cannot be found means nothing to copy, not an error.
  if (!metadata_readable(from)) return {};
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  if (ec) return make_error(ec.message());
  // A failed increment leaves the iterator equal to end, so the loop stops and the check after it
  // reports the error.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return make_error(ec.message());
    const std::string name = it->path().filename().string();
    // Example: "lwjgl-natives.jar" is skipped and "liblwjgl.so" is copied. A subfolder fails in
    // copy_file and is skipped as well.
    if (name.size() >= 4 && (name.ends_with(".jar") || name.ends_with(".zip"))) continue;
    replace_with_copy(it->path(), to / it->path().filename());
  }
  if (ec) return make_error(ec.message());
  return {};
}

std::string inherits_text(const std::optional<std::string>& parent) {
  // Writes the parent as "Some(...)" around quoted_text, or as "None", for the log line.
  return parent ? "Some(" + quoted_text(*parent) + ")" : "None";
}

PlaceholderTable placeholder_table(const PreparedVersion& prepared, const VersionJson& version,
                                   const fs::path& natives, const Settings& settings, const AuthState& identity) {
  // The "classpath" key is left out here; build_command adds it. "game_directory" is the instance
  // folder, while "assets_root" lies under the game folder. The access token placeholder is a
  // fixed "0"; the real token goes only into kTokenOption.
  return {
      {"natives_directory", path_text(natives)},
      {"library_directory", path_text(prepared.libraries_dir)},
      {"classpath_separator", std::string(platform::kThisSystem.path_separator)},
      {"launcher_name", kLauncherBrand},
      {"launcher_version", kLauncherBrandVersion},
      {"version_name", version.id},
      {"game_directory", path_text(instance_dir(prepared.game_dir, prepared.version_id))},
      {"assets_root", path_text(prepared.game_dir / "assets")},
      {"game_assets", path_text(prepared.game_assets_dir)},
      {"assets_index_name", version.assets.value_or("legacy")},
      {"user_properties", "{}"},
      {"user_type", "legacy"},
      {"version_type", version.type},
      {"resolution_width", std::to_string(settings.resolutionW)},
      {"resolution_height", std::to_string(settings.resolutionH)},
      {"auth_player_name", identity.nick},
      {"auth_uuid", identity.uuid},
      {"auth_access_token", "0"},
      {"auth_session", "token:0"},
      {"clientid", ""},
      {"auth_xuid", ""},
  };
}

// Library jars the rules allow, then the client jar. A library path that would leave the
// libraries folder is left out, as version preparation leaves it out of the downloads.
std::vector<std::string> classpath_entries(const VersionJson& version, const PreparedVersion& prepared) {
  std::vector<std::string> entries;
  for (const LibEntry& library : version.libraries) {
    if (!rules_allow(library.rules)) continue;
    // A library without an artifact path adds nothing, and neither does a path that safe_join
    // refuses.
    if (!library.downloads || !library.downloads->artifact || !library.downloads->artifact->path) continue;
    auto jar = safe_join(prepared.libraries_dir, *library.downloads->artifact->path);
    if (jar) entries.push_back(path_text(*jar));
  }
  // The client jar always comes last, so the list is never empty.
  entries.push_back(path_text(prepared.client_jar));
  return entries;
}

// No parts give an empty text, and one part comes back as it is.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::vector<std::string> fixed_options(const Settings& settings, const fs::path& natives, const AuthState& identity) {
  // The initial heap is capped at 1024 MB: 4096 gives -Xmx4096M -Xms1024M, and 512 gives 512M for
  // both.
  return {
      "-Xmx" + std::to_string(settings.memoryMb) + "M",
      "-Xms" + std::to_string(std::min<std::uint32_t>(settings.memoryMb, 1024)) + "M",
      "-Dfile.encoding=UTF-8",
      "-Dstdout.encoding=UTF-8",
      "-Dstderr.encoding=UTF-8",
      "-Djava.library.path=" + path_text(natives),
      std::string("-Dminecraft.launcher.brand=") + kLauncherBrand,
      std::string("-Dminecraft.launcher.version=") + kLauncherBrandVersion,
      kTokenOption + identity.token,
  };
}

std::vector<std::string> argument_list(const VersionJson& version, const PlaceholderTable& table,
                                       const fs::path& natives, const Settings& settings, const AuthState& identity) {
  std::vector<std::string> args = fixed_options(settings, natives, identity);
  // The user's options are split at white space, so a single option cannot contain a space.
  for (std::string& option : split_white_space(settings.jvmArgs)) args.push_back(std::move(option));
  if (version.arguments && version.arguments->jvm) {
    for (const json::Value& element : *version.arguments->jvm) expand_arguments(element, table, args);
  }
  // The table must already hold "classpath"; build_command sets it before calling this.
  const std::string& classpath = table.find("classpath")->second;
  // When the version's JVM list already has "${classpath}", its expansion equals this text, so
  // "-cp" is not added a second time.
  if (std::find(args.begin(), args.end(), classpath) == args.end()) {
    args.push_back("-cp");
    args.push_back(classpath);
  }
  args.push_back(version.mainClass);
  if (version.arguments && version.arguments->game) {
    for (const json::Value& element : *version.arguments->game) {
      if (is_quick_play_argument(element)) {
        // Writes one marker line to standard error for each skipped element.
        std::fputs("KVQUICKPLAY_SKIP\n", stderr);
        continue;
      }
      expand_arguments(element, table, args);
    }
  }
  // The window options follow the version's own game arguments.
  if (settings.fullscreen) {
    args.push_back("--fullscreen");
  } else {
    args.insert(args.end(), {"--width", std::to_string(settings.resolutionW), "--height",
                             std::to_string(settings.resolutionH)});
  }
  return args;
}

bool is_quick_play_text(const std::string& text) {
  // Matches an option such as "--quickPlayPath" or any value that holds a "${quickPlay..."
  // placeholder.
  return text.starts_with("--quickPlay") || text.find("${quickPlay") != std::string::npos;
}

}  // namespace

fs::path instance_dir(const fs::path& game_dir, const std::string& version_id) {
  return game_dir / kInstancesFolder / version_id;
}

Result<fs::path> launch_natives_dir(App& app, const std::string& version_id) {
  // A failure to get the private temporary folder is passed on as it is.
  auto temp = app.services().folders->private_temp_dir();
  if (!temp) return temp.error();
  return *temp / ("kelvaron-natives-" + version_id);
}

// The key is the text between "${" and the next "}". Example: with x set to "1", "a${x}b" gives
// "a1b". Reading resumes after the "}", so a value that holds "${" is not expanded again.
std::string fill_placeholders(std::string_view text, const PlaceholderTable& table) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t open = text.find("${");
    if (open == std::string_view::npos) break;
    out.append(text.substr(0, open));
    text.remove_prefix(open);
    const std::size_t close = text.find('}');
    // A "${" with no "}" after it is treated like an unknown key.
    const auto value = close == std::string_view::npos ? table.end() : table.find(text.substr(2, close - 2));
    if (value == table.end()) {
      // Not a known key: keep the "$" and look for the next "${" right after it.
      out.push_back('$');
      // Example: an unknown y turns "${y}z" into "$", then "{y}z" holds no "${" and is appended as
      // written.
      text.remove_prefix(1);
      continue;
    }
    out += value->second;
    text.remove_prefix(close + 1);
  }
  out.append(text);
  return out;
}

void expand_arguments(const json::Value& element, const PlaceholderTable& table, std::vector<std::string>& out) {
  // Only strings and objects yield anything; numbers, arrays and nulls at the top level are
  // dropped.
  if (element.is_string()) {
    out.push_back(fill_placeholders(element.get<std::string>(), table));
    return;
  }
  if (!element.is_object()) return;
  std::optional<std::vector<Rule>> rules;
  if (auto given = element.find("rules"); given != element.end()) {
    auto read = rules_from_value(*given);
    // Rules that fail to parse are passed to rules_allow as absent.
    if (read) rules = std::move(*read);
  }
  if (!rules_allow(rules)) return;
  auto value = element.find("value");
  if (value == element.end()) return;
  if (value->is_string()) {
    out.push_back(fill_placeholders(value->get<std::string>(), table));
  } else if (value->is_array()) {
    // Items of an array value that are not strings are skipped.
    for (const json::Value& item : *value) {
      if (item.is_string()) out.push_back(fill_placeholders(item.get<std::string>(), table));
    }
  }
}

bool is_quick_play_argument(const json::Value& element) {
  if (element.is_string()) return is_quick_play_text(element.get<std::string>());
  if (!element.is_object()) return false;
  auto value = element.find("value");
  // Only a string value is checked, so an object whose value is an array never counts as quick
  // play.
  return value != element.end() && value->is_string() && is_quick_play_text(value->get<std::string>());
}

Result<VersionJson> read_merged_version(const PreparedVersion& prepared) {
  auto text = read_utf8_file(prepared.version_json);
  // Errors reading or parsing the version's own file are returned; the parent is looked up only
  // after that.
  if (!text) return text.error();
  auto version = read_version_json(*text);
  if (!version) return version.error();
  if (!version->inheritsFrom) return version;

  const std::string& parent_id = *version->inheritsFrom;
  // The parent is expected at versions/<id>/<id>.json under the game folder.
  const fs::path parent_path = prepared.game_dir / "versions" / parent_id / (parent_id + ".json");
  if (!metadata_readable(parent_path)) return version;
  auto parent_text = read_utf8_file(parent_path);
  if (!parent_text) return parent_text.error();
  auto parent = read_version_json(*parent_text);
  // A parent that reads but fails to parse is ignored, and the child is returned unmerged.
  if (!parent) return version;
  // The argument lists are joined here first, the parent's before the child's; merge_parent then
  // takes the rest of the parent.
  merge_arguments(*version, std::move(parent->arguments));
  merge_parent(*version, std::move(*parent));
  return version;
}

Result<GameCommand> build_command(App& app, const PreparedVersion& prepared, const fs::path& java,
                                  const Settings& settings, const AuthState& identity) {
  auto version = read_merged_version(prepared);
  if (!version) return version.error();

  const fs::path instance = instance_dir(prepared.game_dir, prepared.version_id);
  // Folders are created and natives copied before any argument is built, so a failure here returns
  // before a table exists.
  KV_TRY(platform::create_folders(instance));
  auto natives = launch_natives_dir(app, prepared.version_id);
  if (!natives) return natives.error();
  KV_TRY(platform::create_folders(*natives));
  KV_TRY(copy_natives(prepared.natives_dir, *natives));

  PlaceholderTable table = placeholder_table(prepared, *version, *natives, settings, identity);
  const std::vector<std::string> classpath = classpath_entries(*version, prepared);
  // The logged count includes the client jar.
  append_log_line(app, prepared.game_dir / "launch.log",
                  "build_command: libs_in_cp=" + std::to_string(classpath.size()) +
                      " inherits=" + inherits_text(version->inheritsFrom));
  table["classpath"] = join(classpath, platform::kThisSystem.path_separator);

  GameCommand command;
  // The Java path is the first element; the program and its arguments share one list.
  command.args.push_back(path_text(java));
  for (std::string& arg : argument_list(*version, table, *natives, settings, identity)) command.args.push_back(std::move(arg));
  command.working_dir = instance;
  return command;
}

}  // namespace kv
