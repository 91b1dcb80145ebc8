/*
 * Gets the asset index of a version, from disk when a stored copy exists and otherwise from the
 * network, and turns it into download jobs plus a list of legacy copies. Both ways pass the index
 * through sorted_members and check its shape with is_asset_index before it is used. mirror_legacy
 * then places each object's stored file under its name in the legacy folder, so the objects must
 * be in place before it runs.
 */
#include "game_files/asset_files.hpp"

#include <algorithm>

#include "common/safe_path.hpp"
#include "game_files/file_check.hpp"
#include "game_files/json_fetch.hpp"
#include "platform/files.hpp"

namespace kv {

namespace fs = std::filesystem;

// Rebuilds objects with their members inserted in sorted key order, recursing into arrays and
// nested objects; other values come back unchanged.
json::Value sorted_members(const json::Value& value) {
  if (value.is_array()) {
    json::Value out = json::Value::array();
    for (const json::Value& element : value) out.push_back(sorted_members(element));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> names;
  names.reserve(value.size());
  for (auto it = value.begin(); it != value.end(); ++it) names.push_back(it.key());
  // std::string compares characters as unsigned, so this is byte order.
  std::sort(names.begin(), names.end());
  json::Value out = json::Value::object();
  for (const std::string& name : names) out[name] = sorted_members(value.at(name));
  return out;
}

bool is_asset_index(const json::Value& index) {
  if (!index.is_object()) return false;
  auto objects = index.find("objects");
  return objects != index.end() && objects->is_object();
}

namespace {

Result<json::Value> read_stored_index(const fs::path& index_path) {
  Result<std::string> text = platform::read_file(index_path);
  if (!text) return text.error();
  Result<json::Value> index = json::parse_value(*text);
  if (!index) return index.error();
  return sorted_members(*index);
}

Result<json::Value> fetch_index(const std::string& url, const fs::path& index_path) {
  Result<std::string> body = fetch_success_body(url, json_fetch_options(), "HTTP error: ", "JSON error: ");
  if (!body) return body.error();
  Result<json::Value> parsed = json::parse_value(*body);
  if (!parsed) return make_error("JSON error: " + parsed.message());
  json::Value index = sorted_members(*parsed);
  // Only a real index is kept: a stored file is never checked or fetched again.
  if (!is_asset_index(index)) return make_error("bad asset index");
  KV_TRY(platform::write_file_atomic(index_path, json::dump_compact(index)));
  return index;
}

std::string text_member(const json::Value& object, const char* key) {
  auto found = object.find(key);
  // Empty when the key is missing or not a string, which is_sha1_hex then refuses.
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::uint64_t> size_member(const json::Value& object) {
  auto found = object.find("size");
  // Only an unsigned integer counts; a missing, negative or fractional size leaves the job without
  // one.
  if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

}  // namespace

Result<json::Value> obtain_asset_index(const std::string& url, const fs::path& index_path) {
  const bool stored = file_ok(index_path, std::nullopt, std::nullopt);
  Result<json::Value> index = stored ? read_stored_index(index_path) : fetch_index(url, index_path);
  if (!index) return index;
  // A stored file is checked here too, since read_stored_index only parses it.
  if (!is_asset_index(*index)) return make_error("bad asset index");
  return index;
}

AssetPlan asset_plan(const json::Value& index, const VersionSources& sources, const fs::path& objects_dir,
                     const fs::path& legacy_dir) {
  AssetPlan plan;
  const json::Value& objects = index.at("objects");
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const json::Value& object = it.value();
    if (!object.is_object()) continue;
    const std::string hash = text_member(object, "hash");
    if (!is_sha1_hex(hash)) continue;
    // Objects are filed by the first two characters of their hash: "ab12..." goes to
    // objects/ab/ab12....
    const fs::path stored = objects_dir / hash.substr(0, 2) / hash;
    plan.jobs.push_back(DownloadJob{sources.asset_object_url(hash), stored, hash, size_member(object)});
    // The member's key is the relative path under legacy_dir: a key "x/y.png" becomes
    // legacy_dir/x/y.png.
    if (auto target = safe_join(legacy_dir, it.key())) plan.legacy.push_back({stored, *target});
  }
  return plan;
}

namespace {

void mirror_one(const LegacyCopy& copy) {
  std::error_code ec;
  // When the target does not exist, equivalent() sets ec, so the work goes on.
  if (fs::equivalent(copy.source, copy.target, ec) && !ec) return;
  // An error here is not checked; a missing folder makes the link and the copy below fail, and
  // that failure is handled there.
  fs::create_directories(copy.target.parent_path(), ec);
  const fs::path temp = platform::temporary_sibling(copy.target);
  // The link or copy is made under a temporary name and renamed over the target only when
  // complete; when the hard link fails (another volume, say) a copy is made instead.
  fs::create_hard_link(copy.source, temp, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(copy.source, temp, ec);
  }
  if (!ec && platform::rename_replace(temp, copy.target)) return;
  // Whatever failed, the temporary is removed so nothing half-made is left beside the target.
  fs::remove(temp, ec);
}

}  // namespace

void mirror_legacy(const std::vector<LegacyCopy>& copies) {
  for (const LegacyCopy& copy : copies) mirror_one(copy);
}

}  // namespace kv
