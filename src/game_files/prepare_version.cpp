/*
 * Brings one version from its identifier to a state the game can start from. It finds the
 * document's address in the manifest, or uses the mirror for a loader version, then reads or
 * fetches the document and merges in the parent when the document names one. Libraries, natives
 * and assets are then fetched and checked, with progress reported under the three stages. Each
 * document helper prefers a stored file over the network, prepared_paths alone decides every
 * location, and prepare_version runs the steps in the order documents, libraries, assets.
 */
#include "game_files/prepare_version.hpp"

#include <system_error>

#include "game_files/app_progress.hpp"
#include "game_files/asset_files.hpp"
#include "game_files/downloader.hpp"
#include "game_files/extract_zip.hpp"
#include "game_files/file_check.hpp"
#include "game_files/json_fetch.hpp"
#include "game_files/library_jobs.hpp"
#include "game_files/version_documents.hpp"
#include "game_files/version_sources.hpp"
#include "platform/files.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Worker counts handed to download_all for the library batch and for the asset batch.
constexpr std::size_t kLibraryWorkers = 6;
constexpr std::size_t kAssetWorkers = 8;

// Shared by the check of the requested identifier and the check of a parent's identifier.
Error bad_version_id(const std::string& id) { return make_error("недопустимый идентификатор версии: " + id); }

// The manifest's URL for the requested version, or "" for a loader version, which the CDN mirrors.
Result<std::string> requested_document_url(const VersionSources& sources, const std::string& id) {
  // A loader identifier yields "" without reading the manifest, and obtain_version turns that ""
  // into the mirror's document address.
  if (id.starts_with("neoforge")) return std::string();
  Result<json::Value> manifest = get_json(sources.manifest_url());
  if (!manifest) return manifest.error();
  ManifestEntry entry = find_in_manifest(*manifest, id);
  switch (entry.outcome) {
    case ManifestEntry::Outcome::bad_manifest: return make_error("bad manifest");
    case ManifestEntry::Outcome::not_listed: return make_error("версия " + id + " не найдена в манифесте");
    case ManifestEntry::Outcome::no_url: return make_error("нет url версии");
    case ManifestEntry::Outcome::found: break;
  }
  // The manifest's address passes through rewrite_host, so a piston host in it becomes the
  // configured meta host.
  return sources.rewrite_host(std::move(entry.url));
}

// A stored document is never fetched again.
Result<VersionJson> obtain_version(const VersionSources& sources, const PreparedVersion& paths, const std::string& url) {
  // With no digest and no size given, a stored document is taken as it is; if it cannot be read or
  // parsed, that error is returned and nothing is fetched.
  if (file_ok(paths.version_json, std::nullopt, std::nullopt)) return read_stored_version(paths.version_json);
  return fetch_version_document(url.empty() ? sources.mirror_document_url(paths.version_id) : url, paths.version_json);
}

Result<VersionJson> obtain_parent(const VersionSources& sources, const fs::path& game, const std::string& parent_id) {
  // The parent identifier comes from the document and becomes a folder and file name, so it gets
  // the same check as the requested one.
  if (!is_plain_name(parent_id)) return bad_version_id(parent_id);
  const fs::path document = game / "versions" / parent_id / (parent_id + ".json");
  if (file_ok(document, std::nullopt, std::nullopt)) return read_stored_version(document);

  Result<json::Value> manifest = get_json(sources.manifest_url());
  if (!manifest) return manifest.error();
  ManifestEntry entry = find_in_manifest(*manifest, parent_id);
  switch (entry.outcome) {
    case ManifestEntry::Outcome::bad_manifest:
    // An unusable manifest and a manifest that does not list the parent give the same error.
    case ManifestEntry::Outcome::not_listed: return make_error("нет родительской версии");
    case ManifestEntry::Outcome::no_url: return make_error("нет url");
    case ManifestEntry::Outcome::found: break;
  }
  return fetch_version_document(entry.url, document);
}

Status unpack_natives(const std::vector<DownloadJob>& natives, const fs::path& natives_dir) {
  for (const DownloadJob& archive : natives) {
    // An archive that fails file_ok against its digest is skipped without an error; the first
    // archive that fails to unpack stops the rest.
    if (!file_ok(archive.path, archive.sha1, std::nullopt)) continue;
    KV_TRY(extract_zip(archive.path, natives_dir));
  }
  return {};
}

std::string asset_index_url(const VersionSources& sources, const VersionJson& version) {
  // The index address is rewritten like the document's; a version without assetIndex, or with an
  // address that is empty after rewriting, falls back to the built-in index.
  std::string url = version.assetIndex ? sources.rewrite_host(version.assetIndex->url) : std::string();
  return url.empty() ? sources.builtin_asset_index_url() : url;
}

std::string assets_id(const VersionJson& version) {
  // An absent or empty "assets" name means kDefaultAssetsId.
  return version.assets && !version.assets->empty() ? *version.assets : std::string(kDefaultAssetsId);
}

Status prepare_libraries(App& app, const VersionJson& version, const PreparedVersion& paths) {
  LibraryJobs libraries = library_jobs(version, paths.libraries_dir, paths.natives_dir, paths.client_jar);
  // The stage's total is the summed size of every job, the client and natives archives included.
  set_progress(app, kStageLibraries, 0, total_size(libraries.jobs), 0);
  // No download brings these back; the loader step runs its installer again when they are gone.
  KV_TRY(check_local_libraries(libraries_without_address(version, paths.libraries_dir)));
  // Runs only after every installer-made library has passed its check, so a missing one fails
  // before any download starts.
  KV_TRY(download_all(progress_to(app), kStageLibraries, libraries.jobs, kLibraryWorkers));
  return unpack_natives(libraries.natives, paths.natives_dir);
}

Status prepare_assets(App& app, const VersionSources& sources, const VersionJson& version, const PreparedVersion& paths) {
  // A total of 1 keeps the stage shown while the index is still being fetched and its size is
  // unknown.
  set_progress(app, kStageAssets, 0, 1, 0);
  const std::string id = assets_id(version);
  // The id becomes the index file name under assets/indexes, so a name with separators is refused.
  if (!is_plain_name(id)) return make_error("недопустимый идентификатор индекса ресурсов: " + id);
  const fs::path assets = paths.game_dir / "assets";
  KV_TRY(platform::create_folders(assets / "indexes"));
  Result<json::Value> index = obtain_asset_index(asset_index_url(sources, version), assets / "indexes" / (id + ".json"));
  if (!index) return index.error();

  AssetPlan plan = asset_plan(*index, sources, assets / "objects", paths.game_assets_dir);
  set_progress(app, kStageAssets, 0, total_size(plan.jobs), 0);
  // Objects go into assets/objects; mirror_legacy runs on plan.legacy only once every download has
  // succeeded.
  KV_TRY(download_all(progress_to(app), kStageAssets, std::move(plan.jobs), kAssetWorkers));
  mirror_legacy(plan.legacy);
  return {};
}

}  // namespace

PreparedVersion prepared_paths(const fs::path& game_dir, const std::string& version_id) {
  const fs::path version_dir = game_dir / "versions" / version_id;
  // The arguments follow PreparedVersion's field order; for game "/g" and id "1.20" the client is
  // /g/versions/1.20/1.20.jar and the natives folder is /g/versions/1.20/natives.
  return PreparedVersion{game_dir,
                         version_id,
                         version_dir / (version_id + ".jar"),
                         game_dir / "assets" / "virtual" / "legacy",
                         version_dir / "natives",
                         game_dir / "libraries",
                         version_dir / (version_id + ".json")};
}

Result<PreparedVersion> prepare_version(App& app, const fs::path& game_dir, const std::string& version_id) {
  // Checked first because prepared_paths turns the identifier into folder and file names.
  if (!is_plain_name(version_id)) return bad_version_id(version_id);
  const PreparedVersion paths = prepared_paths(game_dir, version_id);
  // Makes <game>/versions/<id>, the folder holding the stored document, the client and the natives
  // folder.
  KV_TRY(platform::create_folders(paths.version_json.parent_path()));
  set_progress(app, kStageClient, 0, 1, 0);

  const VersionSources sources(app.endpoints());
  Result<std::string> url = requested_document_url(sources, version_id);
  if (!url) return url.error();
  Result<VersionJson> version = obtain_version(sources, paths, *url);
  if (!version) return version.error();
  // Only one level of inheritance is merged; the parent's own inheritsFrom is not read.
  if (version->inheritsFrom) {
    Result<VersionJson> parent = obtain_parent(sources, game_dir, *version->inheritsFrom);
    if (!parent) return parent.error();
    merge_parent(*version, std::move(*parent));
  }

  // Libraries are planned from the merged document; assets come last and use its merged assets and
  // assetIndex.
  KV_TRY(prepare_libraries(app, *version, paths));
  KV_TRY(prepare_assets(app, sources, *version, paths));
  return paths;
}

}  // namespace kv
