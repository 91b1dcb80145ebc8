#include "launch/java_runtime.hpp"

#include <vector>

#include "game_files/app_progress.hpp"
#include "game_files/downloader.hpp"
#include "game_files/extract_tar_gz.hpp"
#include "game_files/extract_zip.hpp"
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

// A broken archive is removed with what came out of it, so that the next launch fetches a
// fresh one instead of failing on the same file for ever.
void discard_broken_archive(const RuntimePaths& paths) {
  std::error_code ignored;
  fs::remove(paths.archive, ignored);
  fs::remove_all(paths.unpack, ignored);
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

Result<fs::path> provision_java(const LaunchJob& job) {
  App& app = *job.app;
  const fs::path java = runtime_java_path(job.game_dir);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(java, ec))) return java;

  const RuntimePaths paths = runtime_paths(job.game_dir);
  set_progress(app, kStageJava, 0, 1, 0);
  KV_TRY(platform::create_folders(paths.root));

  // No size and no digest: an archive left by an earlier attempt is taken as it is.
  std::vector<DownloadJob> download{{runtime_archive_url(app.endpoints(), platform::kThisSystem), paths.archive, std::nullopt, std::nullopt}};
  KV_TRY(download_all(progress_to(app), kStageJavaDownload, std::move(download), 1));
  set_progress(app, kStageJava, 1, 1, 0);

  if (Status unpacked = extract_runtime_archive(paths.archive, paths.unpack); !unpacked) {
    discard_broken_archive(paths);
    return unpacked.error();
  }
  Result<fs::path> chosen = folder_to_move(paths.unpack);
  if (!chosen) return chosen.error();

  fs::remove_all(paths.root, ec);
  fs::rename(*chosen, paths.root, ec);
  if (ec) return make_error(ec.message());
  fs::remove_all(paths.unpack, ec);
  fs::remove(paths.archive, ec);
  return java;
}

}  // namespace kv
