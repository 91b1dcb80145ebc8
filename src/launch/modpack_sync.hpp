#pragma once
// The instance folder kept in line with the community modpack on the CDN: listed mods fetched
// when missing or of another size, unlisted ".jar" files removed, listed configuration files
// fetched when missing or changed.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reader.hpp"

namespace kv {

inline constexpr const char* kStageModpack = "Модпак";
inline constexpr const char* kStageMods = "Моды";
inline constexpr const char* kStageConfigs = "Конфиги";

struct ModpackPaths {
  std::filesystem::path instance;  // instances/<id>
  std::filesystem::path mods;      // instances/<id>/mods
  std::filesystem::path config;    // instances/<id>/config
};

ModpackPaths modpack_paths(const std::filesystem::path& game_dir, const std::string& version_id);

// "/modpack/mods.json": an object with `files`, `sizes` and optionally `hashes`, or a plain
// array of names.
struct ModsManifest {
  std::vector<std::string> names;
  std::map<std::string, std::uint64_t> sizes;
  std::map<std::string, std::string> hashes;  // SHA-1 (lower case) that a downloaded mod must match
};

// The names: `files` of an object (texts only), or an array made of texts only; else none.
std::vector<std::string> read_mod_names(const json::Value& document);
// `sizes` (non-negative integers only) and `hashes` (40 hexadecimal digits in either case only,
// kept in lower case) of an object.
void read_mod_details(const json::Value& document, ModsManifest& manifest);

// "/modpack/configs.json": `paths` (texts) and `hashes` by exact path (a value that is not a
// text counts as the empty text).
struct ConfigsManifest {
  std::vector<std::string> paths;
  std::map<std::string, std::string> hashes;
};

ConfigsManifest read_configs_manifest(const json::Value& document);

// `base` + `prefix` + each component of the relative `path` percent-encoded, joined by "/".
std::string cdn_file_url(std::string_view base, std::string_view prefix, const std::filesystem::path& path);

}  // namespace kv
