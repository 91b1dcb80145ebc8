#include "launch/neoforge_install.hpp"

#include "common/utf8.hpp"
#include "common/white_space.hpp"
#include "game_files/json_fetch.hpp"
#include "game_files/library_jobs.hpp"
#include "game_files/version_documents.hpp"
#include "game_files/version_json.hpp"
#include "game_files/version_sources.hpp"
#include "launch/captured_run.hpp"
#include "launch/completion_mark.hpp"
#include "launch/launch_log.hpp"
#include "launch/launch_steps.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStdoutTail = 500;
constexpr std::size_t kStderrTail = 300;
constexpr std::size_t kShortestLoaderDocument = 1001;
// The installer is a few MiB; a longer body is refused as it arrives, not held whole in memory.
constexpr std::uint64_t kLargestLoaderInstaller = std::uint64_t{256} << 20;

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Without it the installer refuses to install a client.
void ensure_launcher_profiles(const fs::path& profiles) {
  if (entry_exists(profiles)) return;
  (void)platform::write_file_atomic(profiles, kLauncherProfilesJson);
}

Status download_installer(App& app, const LoaderPaths& paths) {
  http::RequestOptions options;
  options.total_timeout = std::chrono::seconds(300);
  options.user_agent = http::kLauncherUserAgent;
  options.max_body = kLargestLoaderInstaller;
  // Only a 2xx answer is run: an error page saved as the installer would be handed to Java.
  Result<std::string> body = fetch_success_body(loader_installer_url(app.endpoints()), options, "NeoForge installer: ");
  if (!body) return body.error();
  return platform::write_file_atomic(paths.installer, *body);
}

std::string exit_text(const CapturedRun& run) {
  return run.exit_code ? "Some(" + std::to_string(*run.exit_code) + ")" : "None";
}

std::string duration_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

// The exit code and the tails of both streams, the two tails without a time stamp.
void log_installer_run(App& app, const fs::path& log_path, const CapturedRun& run) {
  const std::string out = utf8_lossy(run.out);
  const std::string err = utf8_lossy(run.err);
  std::string block = unix_secs(app) + " installer exit=" + exit_text(run) + "\n";
  block += "--- installer stdout (tail): " + std::string(utf8_tail(out, kStdoutTail)) + "\n";
  block += "--- installer stderr (tail): " + std::string(utf8_tail(err, kStderrTail)) + "\n";
  append_log_text(log_path, block);
}

Status run_installer(const LaunchJob& job, const LoaderPaths& paths, const LoaderInstallSettings& settings) {
  platform::ProcessSpec spec;
  spec.program = runtime_java_path(job.game_dir);
  spec.args = {"-Xmx2G", "-jar", paths.installer.string(), "--installClient", utf8_lossy(job.game_dir.string())};
  spec.working_dir = job.game_dir;
  spec.creation_flags = platform::kCreateNoWindow;
  Result<CapturedRun> run = run_captured(spec, settings.installer_limit, job.app->helper_runs());
  if (!run) return make_error("NeoForge installer error: " + run.message());

  log_installer_run(*job.app, job.log_path, *run);
  if (run->timed_out)
    return make_error("NeoForge installer did not finish within " + duration_text(settings.installer_limit) +
                      " and was stopped");
  // No exit code without a time-out: the launcher is closing and stopped the installer.
  if (!run->exit_code || *run->exit_code != 0)
    return make_error("NeoForge installer failed. stderr: " + std::string(utf8_head(utf8_lossy(run->err), kStderrTail)));
  return {};
}

// An installer that wrote the loader under another "neoforge..." name: that folder becomes the
// version folder; the document inside keeps its own name.
void adopt_other_loader_folder(const fs::path& versions, const std::string& version_id, const fs::path& version_dir) {
  std::error_code ec;
  fs::directory_iterator it(versions, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = utf8_lossy(it->path().filename().string());
    if (name.size() < 8 || !name.starts_with("neoforge") || name == version_id) continue;
    std::error_code ignored;
    if (!fs::is_regular_file(it->path() / (name + ".json"), ignored)) continue;
    fs::rename(it->path(), version_dir, ignored);
    return;
  }
}

// A copy of the document on the community CDN, stored only when it reads as a version
// document, so that an error page never takes the document's place.
Status fetch_loader_document(const LaunchJob& job, const LoaderPaths& paths) {
  http::RequestOptions options;
  options.total_timeout = std::chrono::seconds(30);
  options.max_body = kLargestJsonDocument;
  const std::string url = VersionSources(job.app->endpoints()).mirror_document_url(job.version_id);
  Result<std::string> body = fetch_success_body(url, options);
  if (!body || body->size() < kShortestLoaderDocument || !trim_white_space(*body).starts_with('{') ||
      !read_version_json(*body))
    return make_error(kLoaderMissingText);
  std::error_code ignored;
  fs::create_directories(paths.version_dir, ignored);
  if (!platform::write_file_atomic(paths.version_document, *body)) return make_error(kLoaderMissingText);
  append_log_line(*job.app, job.log_path, "neoforge json скачан с CDN");
  return {};
}

// A clean-up tool or an antivirus may remove what the installer made after the mark was written;
// no download brings those files back, only the installer.
Status loader_libraries_present(const LoaderPaths& paths) {
  Result<VersionJson> document = read_stored_version(paths.version_document);
  if (!document) return document.error();
  return check_local_libraries(libraries_without_address(*document, paths.libraries));
}

Status make_loader_document(const LaunchJob& job, const LoaderPaths& paths, const LoaderInstallSettings& settings) {
  ensure_launcher_profiles(paths.profiles);
  KV_TRY(download_installer(*job.app, paths));
  KV_TRY(run_installer(job, paths, settings));
  std::error_code ignored;
  fs::remove(paths.installer, ignored);
  if (entry_exists(paths.version_document)) return {};
  adopt_other_loader_folder(paths.version_dir.parent_path(), job.version_id, paths.version_dir);
  if (entry_exists(paths.version_document)) return {};
  return fetch_loader_document(job, paths);
}

}  // namespace

LoaderPaths loader_paths(const fs::path& game_dir, const std::string& version_id) {
  const fs::path version_dir = game_dir / "versions" / version_id;
  return {version_dir, version_dir / (version_id + ".json"), game_dir / "launcher_profiles.json",
          game_dir / "neoforge-installer.jar", game_dir / "libraries"};
}

std::string loader_installer_url(const Endpoints& endpoints) {
  const std::string version = kLoaderVersion;
  return endpoints.loader_repo + "/releases/net/neoforged/neoforge/" + version + "/neoforge-" + version +
         "-installer.jar";
}

bool loader_complete(const LoaderPaths& paths) {
  return has_completion_mark(paths.version_dir) && loader_libraries_present(paths).ok();
}

Status install_loader(const LaunchJob& job, const LoaderInstallSettings& settings) {
  const LoaderPaths paths = loader_paths(job.game_dir, job.version_id);
  // The document alone proves nothing: an installer that failed or was stopped after writing it
  // leaves libraries missing. Without the mark the installer runs again.
  if (!loader_complete(paths)) {
    set_progress(*job.app, kStageNeoForge, 0, 1, 0);
    KV_TRY(clear_completion_mark(paths.version_dir));
    KV_TRY(make_loader_document(job, paths, settings));
    // An installer that ended well but left one out would otherwise be marked whole.
    KV_TRY(loader_libraries_present(paths));
    // Last: only a loader whose every file is on the disk carries the mark.
    KV_TRY(platform::sync_file_system(job.game_dir));
    KV_TRY(write_completion_mark(paths.version_dir));
  }
  set_progress(*job.app, kStageNeoForge, 1, 1, 0);
  return {};
}

Status install_neoforge(const LaunchJob& job) { return install_loader(job, {}); }

}  // namespace kv
