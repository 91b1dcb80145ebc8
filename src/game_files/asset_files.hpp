#pragma once
// The asset index and the asset objects of a version, and the legacy folder that mirrors every
// object under its own name.
#include <filesystem>
#include <string>
#include <vector>

#include "common/json_reader.hpp"
#include "common/result.hpp"
#include "game_files/downloader.hpp"
#include "game_files/version_sources.hpp"

namespace kv {

// The index with the members of every object in ascending byte order of their names.
json::Value sorted_members(const json::Value& value);

// Whether `index` is an object whose "objects" member is an object.
bool is_asset_index(const json::Value& index);

// The index stored at `index_path`, used as it is; when there is none, the one fetched from `url`,
// stored (compact, sorted) only when the reply is a 2xx one holding an asset index. Errors: the
// system's text, "HTTP error: ...", "HTTP <status> for <url>", "JSON error: ...", "bad asset index".
Result<json::Value> obtain_asset_index(const std::string& url, const std::filesystem::path& index_path);

struct LegacyCopy {
  std::filesystem::path source;  // the object under objects/<hh>/<hash>
  std::filesystem::path target;  // its name under the legacy folder
};

struct AssetPlan {
  std::vector<DownloadJob> jobs;
  std::vector<LegacyCopy> legacy;
};

// One job and one legacy copy per member of the index's "objects", in name order. An object
// whose hash is not 40 hex digits is left out; one whose name is not a safe relative path keeps
// its job but gets no legacy copy.
AssetPlan asset_plan(const json::Value& index, const VersionSources& sources, const std::filesystem::path& objects_dir,
                     const std::filesystem::path& legacy_dir);

// Puts each object under its legacy name: a hard link when possible, else a copy, each made
// under a temporary name and renamed into place, so a file shared by links is never truncated.
// A target that already is the object is left alone. Failures are ignored.
void mirror_legacy(const std::vector<LegacyCopy>& copies);

}  // namespace kv
