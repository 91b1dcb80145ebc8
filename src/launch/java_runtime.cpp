#include "launch/java_runtime.hpp"

#include <vector>

#include "game_files/app_progress.hpp"
#include "game_files/downloader.hpp"
#include "game_files/extract_tar_gz.hpp"
#include "game_files/extract_zip.hpp"
#include "launch/completion_mark.hpp"
#include "launch/launch_steps.hpp"
#include "platform/files.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The archive's single top folder when it has one, else the unpack folder as a whole.
Result<fs::path> folder_to_move(const fs::path& unpack) {
  std::error_code ec;
  fs::directory_iterator it(unpack, ec);
  if (ec) return make_error(ec.message());
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  if (entries.size() == 1 && entries.front().is_directory(ec) && !entries.front().is_symlink(ec))
    return entries.front().path();
  return unpack;
}

// A broken archive is removed with what came out of it, so that it is fetched anew.
void discard_broken_archive(const RuntimePaths& paths) {
  std::error_code ignored;
  fs::remove(paths.archive, ignored);
  fs::remove_all(paths.unpack, ignored);
}

// Every file and folder below `folder`, and the folder itself, on the disk.
Status sync_tree(const fs::path& folder) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec)) continue;
    KV_TRY(platform::sync_file(it->path()));
  }
  if (ec) return make_error(ec.message());
  return platform::sync_file(folder);
}

// Unpacks the archive into the emptied unpack folder (a stale one of an interrupted attempt
// would mix in) and puts what came out on the disk. An archive that does not unpack (a short
// leftover, a broken body) goes, and is fetched once more.
Status fetch_and_unpack(App& app, const RuntimePaths& paths) {
  // No size and no digest: an archive left by an earlier attempt is taken as it is.
  const DownloadJob download{runtime_archive_url(app.endpoints(), platform::kThisSystem), paths.archive, std::nullopt,
                             std::nullopt};
  for (int attempt = 1;; ++attempt) {
    KV_TRY(download_all(progress_to(app), kStageJavaDownload, {download}, 1));
    set_progress(app, kStageJava, 1, 1, 0);
    std::error_code ec;
    fs::remove_all(paths.unpack, ec);
    if (ec) return make_error(ec.message());
    Status unpacked = extract_runtime_archive(paths.archive, paths.unpack);
    if (unpacked) return sync_tree(paths.unpack);
    discard_broken_archive(paths);
    if (attempt == 2) return unpacked;
  }
}

}  // namespace

RuntimePaths runtime_paths(const fs::path& game_dir) {
  const fs::path folder = game_dir / "runtime";
  return {folder / "jre21", folder / fs::path(platform::kThisSystem.runtime_archive_name), folder / "jre21-extract"};
}

std::string runtime_archive_url(const Endpoints& endpoints, const platform::SystemFacts& system) {
  return endpoints.runtime + "/v3/binary/latest/21/ga/" + std::string(system.runtime_segment) +
         "/jre/hotspot/normal/eclipse";
}

Status extract_runtime_archive(const fs::path& archive, const fs::path& destination) {
  return platform::kThisSystem.runtime_archive == platform::ArchiveKind::zip ? extract_zip(archive, destination)
                                                                             : extract_tar_gz(archive, destination);
}

bool runtime_complete(const fs::path& game_dir) {
  std::error_code ec;
  return has_completion_mark(runtime_paths(game_dir).root) &&
         fs::exists(fs::symlink_status(runtime_java_path(game_dir), ec));
}

Result<fs::path> provision_java(const LaunchJob& job) {
  App& app = *job.app;
  const fs::path java = runtime_java_path(job.game_dir);
  if (runtime_complete(job.game_dir)) return java;

  const RuntimePaths paths = runtime_paths(job.game_dir);
  set_progress(app, kStageJava, 0, 1, 0);
  KV_TRY(platform::create_folders(paths.root));
  KV_TRY(fetch_and_unpack(app, paths));
  Result<fs::path> chosen = folder_to_move(paths.unpack);
  if (!chosen) return chosen.error();

  // A runtime without the mark (half unpacked, or from before the mark) is replaced whole.
  std::error_code ec;
  fs::remove_all(paths.root, ec);
  fs::rename(*chosen, paths.root, ec);
  if (ec) return make_error(ec.message());
  KV_TRY(platform::sync_file(paths.root.parent_path()));
  // Last: only a runtime whose every file is on the disk carries the mark.
  KV_TRY(write_completion_mark(paths.root));
  fs::remove_all(paths.unpack, ec);
  fs::remove(paths.archive, ec);
  return java;
}

}  // namespace kv
