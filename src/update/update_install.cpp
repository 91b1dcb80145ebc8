#include "update/update_install.hpp"

#include "core/new_executable.hpp"
#include "platform/files.hpp"
#include "update/update_request.hpp"
#include "update/version_compare.hpp"

namespace kv {

namespace {

constexpr std::string_view kWriteError = "запись обновления: ";
constexpr std::string_view kDownloadError = "загрузка обновления: ";

// The copy a downloaded launcher is tried from: its owner's alone.
constexpr fs::perms kTrialMode = fs::perms::owner_all;

// Judged by the check's own rule: a build that the manifest's version would still be offered over
// would be downloaded again at every start. The same version written another way ("1.5" and
// "1.5.0") is no reason to refuse it.
Status check_offered_version(const Result<std::string>& answered, const std::string& offered) {
  if (!answered) return answered.error();
  if (is_newer_version(offered, *answered))
    return make_error("программа называет себя версией " + *answered + ", а не " + offered);
  return {};
}

// Tries `body` from a copy beside the executable, removed again. The try is one of the launcher's
// helper runs: when the launcher ends meanwhile, its program is ended and its copy removed before
// the launcher is gone.
Status try_offered_build(App& app, const ExecutablePlace& place, std::string_view body, const std::string& offered,
                         std::chrono::milliseconds bound) {
  const HelperRun counted(app.helper_runs());
  if (!counted.counted()) return make_error(kLauncherEnding);
  const auto ending = [&app] { return app.helper_runs().ending(); };
  Status tried;
  Status written = platform::with_temporary_file(place.executable, body, kTrialMode, [&](const fs::path& copy) {
    tried = check_offered_version(tried_version(copy, bound, ending), offered);
    return Status{};
  });
  if (!written) return make_error(std::string(kWriteError) + written.message());
  if (!tried) return make_error(std::string(kDownloadError) + tried.message());
  return {};
}

}  // namespace

Status stage_update(App& app, const ExecutablePlace& place, std::string_view bytes) {
  auto staged = staged_file_path(app);
  if (!staged) return make_error(std::string(kWriteError) + staged.message());
  // Written whole under another name and renamed into place, so a failed write leaves the earlier
  // download and its marker as they were; the marker follows only a complete file.
  if (Status written = platform::write_file_atomic(*staged, bytes); !written)
    return make_error(std::string(kWriteError) + written.message());
  if (Status marked = platform::write_file_atomic(update_marker_path(place), "1"); !marked)
    return make_error(std::string(kWriteError) + marked.message());
  return {};
}

Status install_update(App& app, const UpdateLimits& limits) {
  auto check = check_update(app, limits);
  if (!check) return check.error();
  if (!check->available || !check->info) return make_error(kNoUpdate);
  auto place = executable_place(app);
  if (!place) return place.error();
  // The marker goes beside the executable: a folder that cannot take it fails before the long
  // download, not after it.
  if (Status writable = platform::check_folder_writable(place->folder); !writable)
    return make_error(std::string(kWriteError) + writable.message());
  auto body = fetch_update_body(check->info->url, limits.download, limits.download_bytes,
                                {kDownloadError, "загрузка обновления: HTTP "});
  if (!body) return body.error();
  // The manifest carries no digest: what can be checked is that the body can be a program here
  // at all, so that an error page never takes the executable's place...
  if (Status usable = check_executable_image(*body); !usable)
    return make_error(std::string(kDownloadError) + usable.message());
  // ...and, since no header proves that a program runs, that it runs here as the version offered.
  Status tried = try_offered_build(app, *place, *body, check->info->version, limits.trial);
  if (!tried) return tried;
  return stage_update(app, *place, *body);
}

CommandReply update_install(CommandCall& call) {
  Status installed = install_update(call.app());
  if (!installed) return CommandReply::reject(installed.message());
  return CommandReply::null();
}

}  // namespace kv
