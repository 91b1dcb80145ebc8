/*
 * Reads stored version documents, fetches documents and stores them only after they parse, and
 * folds a parent document into its child. merge_parent relies on artifact_path to decide which
 * libraries count as the same.
 */
#include "game_files/version_documents.hpp"

#include <set>

#include "game_files/json_fetch.hpp"
#include "platform/files.hpp"

namespace kv {

namespace {

// Null when an entry has no downloads artifact path or an empty one; such entries are never
// treated as duplicates and are all kept.
const std::string* artifact_path(const LibEntry& entry) {
  if (!entry.downloads || !entry.downloads->artifact || !entry.downloads->artifact->path) return nullptr;
  const std::string& path = *entry.downloads->artifact->path;
  return path.empty() ? nullptr : &path;
}

}  // namespace

http::RequestOptions document_fetch_options() { return launcher_fetch_options(std::chrono::seconds(30)); }

Result<VersionJson> read_stored_version(const std::filesystem::path& path) {
  Result<std::string> text = platform::read_file(path);
  if (!text) return text.error();
  return read_version_json(*text);
}

Result<VersionJson> fetch_version_document(const std::string& url, const std::filesystem::path& target,
                                           const http::RequestOptions& options) {
  Result<std::string> body = fetch_success_body(url, options);
  if (!body) return body.error();
  // An error page or a broken body is refused before it can take the document's place.
  Result<VersionJson> version = read_version_json(*body);
  if (!version) return version.error();
  KV_TRY(platform::create_folders(target.parent_path()));
  // Reached only after the body has parsed, so the file written is one that reads as a version
  // document.
  KV_TRY(platform::write_file_atomic(target, *body));
  return version;
}

void merge_parent(VersionJson& version, VersionJson parent) {
  // Parent libraries come first, then the child's: with a.jar in both and b.jar only in the child,
  // the result is the parent's a.jar followed by b.jar.
  std::vector<LibEntry> joined = std::move(parent.libraries);
  joined.insert(joined.end(), std::make_move_iterator(version.libraries.begin()),
                std::make_move_iterator(version.libraries.end()));
  std::set<std::string> seen_paths;
  version.libraries.clear();
  for (LibEntry& entry : joined) {
    const std::string* path = artifact_path(entry);
    if (path && !seen_paths.insert(*path).second) continue;
    version.libraries.push_back(std::move(entry));
  }
  // A field the child already has wins, even when the parent has one too.
  if (!version.downloads) version.downloads = std::move(parent.downloads);
  if (!version.assets) version.assets = std::move(parent.assets);
  if (!version.assetIndex) version.assetIndex = std::move(parent.assetIndex);
}

}  // namespace kv
