/*
 * Builds the launcher's network addresses from the configured endpoints and checks names and
 * hashes taken from documents. The helpers at the top serve these builders, host_of feeds
 * rewrite_host, and find_in_manifest reports which outcome applies so each caller can choose its
 * own error.
 */
#include "game_files/version_sources.hpp"

#include <algorithm>

#include "common/safe_path.hpp"

namespace kv {

namespace {

std::string join_url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty() || from == to) return;
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

VersionSources::VersionSources(const Endpoints& endpoints) : endpoints_(endpoints) {}

std::string VersionSources::manifest_url() const {
  return join_url(endpoints_.mojang_meta, "/mc/game/version_manifest_v2.json");
}

std::string VersionSources::mirror_document_url(std::string_view id) const {
  return join_url(endpoints_.cdn, "/launcher/" + std::string(id) + ".json");
}

std::string VersionSources::builtin_asset_index_url() const {
  return join_url(endpoints_.mojang_piston, "/v1/packages/de573f83da62843433ec9951c66feec7ed0a60a1/17.json");
}

std::string VersionSources::asset_object_url(std::string_view hash) const {
  // Objects are grouped by the hash's first two characters: "abcd" gives "/ab/abcd".
  const std::string_view hh = hash.substr(0, 2);
  return join_url(endpoints_.assets, "/" + std::string(hh) + "/" + std::string(hash));
}

std::string VersionSources::rewrite_host(std::string url) const {
  // Every occurrence of the piston host, anywhere in the text, becomes the meta host; equal or
  // empty hosts leave the text unchanged.
  replace_all(url, host_of(endpoints_.mojang_piston), host_of(endpoints_.mojang_meta));
  return url;
}

std::string_view host_of(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end != std::string_view::npos) url.remove_prefix(scheme_end + 3);
  return url.substr(0, url.find_first_of("/?#"));
}

ManifestEntry find_in_manifest(const json::Value& manifest, std::string_view id) {
  using Outcome = ManifestEntry::Outcome;
  if (!manifest.is_object()) return {Outcome::bad_manifest, {}};
  auto versions = manifest.find("versions");
  if (versions == manifest.end() || !versions->is_array()) return {Outcome::bad_manifest, {}};
  // The first entry whose id matches wins; entries that are not objects or lack a text id are
  // passed over.
  auto listed = std::find_if(versions->begin(), versions->end(), [&](const json::Value& entry) {
    if (!entry.is_object()) return false;
    auto entry_id = entry.find("id");
    return entry_id != entry.end() && entry_id->is_string() && entry_id->get_ref<const std::string&>() == id;
  });
  if (listed == versions->end()) return {Outcome::not_listed, {}};
  auto url = listed->find("url");
  if (url == listed->end() || !url->is_string()) return {Outcome::no_url, {}};
  return {Outcome::found, url->get<std::string>()};
}

bool is_plain_name(std::string_view name) {
  // Separators of either kind are refused on top of safe_relative_path's own checks, so the name
  // stays a single component.
  return name.find_first_of("/\\") == std::string_view::npos && safe_relative_path(name).has_value();
}

bool is_sha1_hex(std::string_view hash) {
  // Both upper- and lower-case hexadecimal digits are accepted.
  return hash.size() == 40 && std::all_of(hash.begin(), hash.end(), is_hex_digit);
}

}  // namespace kv
