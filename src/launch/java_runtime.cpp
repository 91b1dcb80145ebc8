#include "launch/java_runtime.hpp"

#include <vector>

#include "game_files/app_progress.hpp"
#include "game_files/downloader.hpp"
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

// The archive is a Windows runtime whose files carry no Unix modes; its programs are made
// executable so that this machine can start them.
void make_programs_executable(const fs::path& root) {
  std::error_code ec;
  for (fs::directory_iterator it(root / "bin", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored))
      fs::permissions(it->path(), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                      fs::perm_options::add, ignored);
  }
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
  return {folder / "jre21", folder / "jre21.zip", folder / "jre21-extract"};
}

std::string runtime_archive_url(const Endpoints& endpoints) {
  return endpoints.runtime + "/v3/binary/latest/21/ga/windows/x64/jre/hotspot/normal/eclipse";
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
  std::vector<DownloadJob> download{{runtime_archive_url(app.endpoints()), paths.archive, std::nullopt, std::nullopt}};
  KV_TRY(download_all(progress_to(app), kStageJavaDownload, std::move(download), 1));
  set_progress(app, kStageJava, 1, 1, 0);

  if (Status unpacked = extract_zip(paths.archive, paths.unpack); !unpacked) {
    discard_broken_archive(paths);
    return unpacked.error();
  }
  Result<fs::path> chosen = folder_to_move(paths.unpack);
  if (!chosen) return chosen.error();

  fs::remove_all(paths.root, ec);
  fs::rename(*chosen, paths.root, ec);
  if (ec) return make_error(ec.message());
  make_programs_executable(paths.root);
  fs::remove_all(paths.unpack, ec);
  fs::remove(paths.archive, ec);
  return java;
}

}  // namespace kv
