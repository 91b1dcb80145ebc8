/*
 * Brings the instance's "mods" and "config" folders in line with lists on the CDN. sync_modpack
 * fetches the mod list, reads names, sizes and hashes, and builds a download job for each listed
 * mod not already present at its listed size. It then deletes unlisted ".jar" files, downloads
 * with eight workers, and finally fetches the config list and downloads each listed config with
 * four workers. Listed names pass safe_relative_path and become percent-encoded URL segments. An
 * unreachable mod or config list does not fail the launch.
 */
#include "launch/modpack_sync.hpp"

#include <iostream>
#include <set>

#include "common/ascii.hpp"
#include "common/safe_path.hpp"
#include "common/utf8.hpp"
#include "game_files/app_progress.hpp"
#include "game_files/downloader.hpp"
#include "game_files/json_fetch.hpp"
#include "game_files/version_sources.hpp"
#include "launch/game_command.hpp"
#include "launch/launch_steps.hpp"
#include "platform/files.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Worker counts handed to download_all for each batch.
constexpr std::size_t kModWorkers = 8;
constexpr std::size_t kConfigWorkers = 4;

std::string mods_list_url(const Endpoints& endpoints) { return endpoints.cdn + "/modpack/mods.json"; }
std::string configs_list_url(const Endpoints& endpoints) { return endpoints.cdn + "/modpack/configs.json"; }

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Each byte outside the unreserved set becomes '%' plus two uppercase hex digits, so a space
// (0x20) gives "%20". Every byte of a multibyte UTF-8 character is encoded on its own.
void append_percent_encoded(std::string& url, std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : segment) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      url.push_back(c);
    } else {
      url.push_back('%');
      url.push_back(kHex[byte >> 4]);
      url.push_back(kHex[byte & 0x0F]);
    }
  }
}

// Any error, a missing file included, gives nullopt, which mod_job treats as absent.
std::optional<std::uint64_t> file_size_of(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

// A listed mod with a size gets no job when the file has that size; every other listed mod gets
// one, and the downloader skips a present file whose job carries no size. Present files are
// never hashed (mods are large and compared by size only): the hash checks a fetched body.
std::optional<DownloadJob> mod_job(const Endpoints& endpoints, const ModpackPaths& paths, const ModsManifest& manifest,
                                   const std::string& name) {
  // A name that fails safe_relative_path gets no job and is skipped without a word.
  std::optional<fs::path> relative = safe_relative_path(name);
  if (!relative) return std::nullopt;
  DownloadJob job{cdn_file_url(endpoints.cdn, "/modpack/mods/", *relative), paths.mods / *relative, std::nullopt,
                  std::nullopt};
  const std::optional<std::uint64_t> present = file_size_of(job.path);
  if (auto size = manifest.sizes.find(name); size != manifest.sizes.end()) {
    // Comparing an empty optional with a size is false, so a missing file always gets a job. With
    // sizes {"a.jar": 100}, a 100-byte file is skipped, while a 90-byte file gets a job carrying
    // size 100.
    if (present == size->second) return std::nullopt;
    job.size = size->second;
  }
  // A present file with no listed size keeps no hash either, so a hash is only ever attached to a
  // job that has a size or a missing file.
  const bool skipped_as_present = present && !job.size;
  if (auto hash = manifest.hashes.find(name); hash != manifest.hashes.end() && !skipped_as_present)
    job.sha1 = hash->second;
  return job;
}

std::vector<DownloadJob> mod_jobs(const Endpoints& endpoints, const ModpackPaths& paths, const ModsManifest& manifest) {
  std::vector<DownloadJob> jobs;
  for (const std::string& name : manifest.names) {
    if (auto job = mod_job(endpoints, paths, manifest, name)) jobs.push_back(std::move(*job));
  }
  return jobs;
}

// Only ".jar" files that the list no longer names; anything else in the folder is the player's.
void remove_unlisted_mods(const fs::path& mods, const std::vector<std::string>& names) {
  const std::set<std::string> listed(names.begin(), names.end());
  std::error_code ec;
  for (fs::directory_iterator it(mods, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = utf8_lossy(it->path().filename().string());
    std::error_code ignored;
    // Only a case-sensitive ".jar" suffix counts, so "X.JAR" and folders named "*.jar" stay.
    if (!name.ends_with(".jar") || listed.contains(name) || it->is_directory(ignored)) continue;
    fs::remove(it->path(), ignored);
  }
}

std::vector<DownloadJob> config_jobs(const Endpoints& endpoints, const ModpackPaths& paths,
                                     const ConfigsManifest& manifest) {
  std::vector<DownloadJob> jobs;
  for (const std::string& listed : manifest.paths) {
    // Any "..", even inside a name like "a..b", drops the entry before safe_relative_path is
    // asked.
    if (listed.find("..") != std::string::npos) continue;
    std::optional<fs::path> relative = safe_relative_path(listed);
    if (!relative) continue;
    DownloadJob job{cdn_file_url(endpoints.cdn, "/modpack/config/", *relative), paths.config / *relative,
                    std::nullopt, std::nullopt};
    std::error_code ignored;
    // Each config's parent folder is created ahead of the download; a failure here is ignored.
    fs::create_directories(job.path.parent_path(), ignored);
    if (auto hash = manifest.hashes.find(listed); hash != manifest.hashes.end()) job.sha1 = hash->second;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// The mods folder is created first, and its failure stops before the config folder is tried.
Status create_folders(const ModpackPaths& paths) {
  KV_TRY(platform::create_folders(paths.mods));
  return platform::create_folders(paths.config);
}

Status sync_mods(App& app, const ModpackPaths& paths, const ModsManifest& manifest) {
  std::vector<DownloadJob> jobs = mod_jobs(app.endpoints(), paths, manifest);
  // An empty or unreadable list removes nothing, so a malformed list never empties the mods
  // folder.
  if (!manifest.names.empty()) remove_unlisted_mods(paths.mods, manifest.names);
  set_progress(app, kStageMods, 0, 1, 0);
  KV_TRY(download_all(progress_to(app), kStageMods, std::move(jobs), kModWorkers));
  set_progress(app, kStageMods, 1, 1, 0);
  return {};
}

Status sync_configs(App& app, const ModpackPaths& paths) {
  Result<json::Value> document = get_json(configs_list_url(app.endpoints()));
  // A missing or unreadable config list counts as success, and the launch goes on.
  if (!document) return {};
  std::vector<DownloadJob> jobs = config_jobs(app.endpoints(), paths, read_configs_manifest(*document));
  return download_all(progress_to(app), kStageConfigs, std::move(jobs), kConfigWorkers);
}

}  // namespace

ModpackPaths modpack_paths(const fs::path& game_dir, const std::string& version_id) {
  const fs::path instance = instance_dir(game_dir, version_id);
  return {instance, instance / "mods", instance / "config"};
}

// A bare array must hold only strings, or the whole list is empty: ["a.jar", 3] gives nothing. In
// the object form, non-strings in "files" are skipped: {"files":["a.jar",3]} gives ["a.jar"].
std::vector<std::string> read_mod_names(const json::Value& document) {
  std::vector<std::string> names;
  if (document.is_array()) {
    for (const json::Value& element : document) {
      if (!element.is_string()) return {};
      names.push_back(element.get<std::string>());
    }
    return names;
  }
  if (!document.is_object()) return names;
  auto files = document.find("files");
  if (files == document.end() || !files->is_array()) return names;
  for (const json::Value& element : *files) {
    if (element.is_string()) names.push_back(element.get<std::string>());
  }
  return names;
}

void read_mod_details(const json::Value& document, ModsManifest& manifest) {
  if (!document.is_object()) return;
  if (auto sizes = document.find("sizes"); sizes != document.end() && sizes->is_object()) {
    for (const auto& [name, size] : sizes->items()) {
      // Only unsigned integers are kept, so a negative or fractional size leaves that mod without
      // one.
      if (size.is_number_unsigned()) manifest.sizes[name] = size.get<std::uint64_t>();
    }
  }
  // An optional check: a value that is no SHA-1 is ignored rather than failing every launch,
  // and one in capitals means the same digest.
  if (auto hashes = document.find("hashes"); hashes != document.end() && hashes->is_object()) {
    for (const auto& [name, hash] : hashes->items()) {
      if (hash.is_string() && is_sha1_hex(hash.get<std::string>()))
        manifest.hashes[name] = ascii_lowercase(hash.get<std::string>());
    }
  }
}

ConfigsManifest read_configs_manifest(const json::Value& document) {
  ConfigsManifest manifest;
  if (!document.is_object()) return manifest;
  if (auto paths = document.find("paths"); paths != document.end() && paths->is_array()) {
    for (const json::Value& element : *paths) {
      if (element.is_string()) manifest.paths.push_back(element.get<std::string>());
    }
  }
  if (auto hashes = document.find("hashes"); hashes != document.end() && hashes->is_object()) {
    // A non-string hash is stored as an empty string; paths keep only their string entries.
    for (const auto& [path, hash] : hashes->items()) manifest.hashes[path] = hash.is_string() ? hash.get<std::string>() : "";
  }
  return manifest;
}

// Components are encoded one by one and joined with '/', so the path's own separators stay
// literal. Base "B", prefix "/modpack/mods/" and path "sub/my mod.jar" give
// "B/modpack/mods/sub/my%20mod.jar".
std::string cdn_file_url(std::string_view base, std::string_view prefix, const fs::path& path) {
  std::string url = std::string(base) + std::string(prefix);
  bool first = true;
  for (const fs::path& component : path) {
    if (!first) url.push_back('/');
    append_percent_encoded(url, component.string());
    first = false;
  }
  return url;
}

Status sync_modpack(const LaunchJob& job) {
  App& app = *job.app;
  const ModpackPaths paths = modpack_paths(job.game_dir, job.version_id);
  KV_TRY(create_folders(paths));
  set_progress(app, kStageModpack, 0, 1, 0);

  Result<json::Value> listed = get_json(mods_list_url(app.endpoints()));
  // The mods stage is marked done so progress does not stall, and the reason goes only to standard
  // error.
  if (!listed) {
    // The game still starts, with whatever the instance folder holds.
    set_progress(app, kStageMods, 1, 1, 0);
    std::cerr << "modpack list unavailable: " << listed.message() << "\n";
    return {};
  }
  ModsManifest manifest;
  manifest.names = read_mod_names(*listed);
  // Sizes and hashes are read from a second fetch of the same list URL. When that fetch fails they
  // stay empty, so every listed mod gets a job without size or hash.
  if (Result<json::Value> details = get_json(mods_list_url(app.endpoints()))) read_mod_details(*details, manifest);

  // A mod download failure ends the step before configs are touched.
  KV_TRY(sync_mods(app, paths, manifest));
  return sync_configs(app, paths);
}

}  // namespace kv
