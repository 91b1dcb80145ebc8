#include "core/new_executable.hpp"

#include <cstdio>
#include <string>

#include "common/utf8.hpp"
#include "core/app.hpp"
#include "core/identity.hpp"
#include "platform/files.hpp"
#include "platform/program_image.hpp"
#include "platform/program_trial.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;

// The executable's own permission bits exactly (a 0700 launcher stays 0700). A file that its
// owner could not run (never a launcher that ran) gets run permission wherever it can be read.
fs::perms program_mode(fs::perms existing) {
  const fs::perms bits = existing & fs::perms::all;
  if ((bits & fs::perms::owner_exec) != fs::perms::none) return bits;
  return bits | static_cast<fs::perms>((static_cast<unsigned>(bits) & 0444u) >> 2);
}

constexpr std::string_view kDoesNotRun = "программа не запускается здесь: ";

std::string system_text(const fs::path& path, const std::error_code& ec) { return path.string() + ": " + ec.message(); }

std::string duration_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " с" : std::to_string(ms) + " мс";
}

// ": " and the first line the tried program wrote to its standard error (the loader's reason,
// as a missing library), without the temporary file's name in front of it; empty without one.
std::string first_error_line(const platform::TrialRun& run, const fs::path& path) {
  std::string_view line = std::string_view(run.errors).substr(0, run.errors.find('\n'));
  const std::string named = path.string() + ": ";
  if (line.starts_with(named)) line.remove_prefix(named.size());
  const std::string clean = utf8_lossy(line);
  const std::string_view text = utf8_head(clean, 300);
  return text.empty() ? "" : ": " + std::string(text);
}

// The content of a staged file that passes the check. A link is refused: renaming it would put
// the link, not a program, in the executable's place.
Result<std::string> read_executable(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return make_error(system_text(path, ec));
  if (!fs::is_regular_file(status)) return make_error(path.string() + ": не обычный файл");
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return make_error(system_text(path, ec));
  KV_TRY(check_executable_size(size));  // before anything is read into memory
  auto bytes = platform::read_file(path);
  if (!bytes) return bytes.error();
  KV_TRY(check_executable_image(*bytes));
  return bytes;
}

}  // namespace

Status check_executable_size(std::uint64_t size) {
  if (size == 0) return make_error("файл пуст");
  if (size < kSmallestExecutable) return make_error("файл слишком мал для программы: " + std::to_string(size) + " байт");
  if (size > kLargestExecutable) return make_error("файл слишком велик для программы: " + std::to_string(size) + " байт");
  return {};
}

Status check_executable_image(std::string_view bytes) {
  KV_TRY(check_executable_size(bytes.size()));
  return platform::check_program_image(bytes);
}

Status check_executable_file(const fs::path& path) {
  auto bytes = read_executable(path);
  if (!bytes) return bytes.error();
  return {};
}

Result<std::string> tried_version(const fs::path& path, std::chrono::milliseconds bound,
                                  const std::function<bool()>& stopped) {
  auto run = platform::run_program_trial(path, {kIdentityArgument}, bound, stopped);
  if (!run) return make_error(std::string(kDoesNotRun) + run.message());
  using Ending = platform::TrialRun::Ending;
  if (run->ending == Ending::stopped) return make_error(kLauncherEnding);
  if (run->ending == Ending::timed_out) return make_error("программа не ответила за " + duration_text(bound));
  if (run->ending == Ending::signalled)
    return make_error(std::string(kDoesNotRun) + "остановлена сигналом " + std::to_string(run->code) +
                      first_error_line(*run, path));
  if (run->code != 0)
    return make_error(std::string(kDoesNotRun) + "код выхода " + std::to_string(run->code) +
                      first_error_line(*run, path));
  auto version = answered_version(run->output);
  if (!version) return make_error("программа не назвала себя лаунчером");
  return std::move(*version);
}

std::optional<NotReplaced> replace_executable(const fs::path& source, const fs::path& target,
                                              std::chrono::milliseconds trial_bound) {
  auto bytes = read_executable(source);
  if (!bytes) return NotReplaced{bytes.error(), true};
  // Like a rename, this replaces an executable without write permission; it keeps the
  // executable's own mode exactly (a new one is executable by all). The copy is synced before it is renamed over the
  // target, so a crash leaves the old executable or the whole new one.
  std::error_code ec;
  const fs::file_status existing = fs::status(target, ec);
  const fs::perms mode = !ec && fs::exists(existing) ? program_mode(existing.permissions()) : kExecutable;
  bool refused = false;
  const auto try_copy = [&](const fs::path& copy) {
    auto version = tried_version(copy, trial_bound);
    refused = !version;
    return version ? Status{} : Status(version.error());
  };
  Status replaced = platform::replace_file_atomic(target, *bytes, mode, platform::sync_to_disk, try_copy);
  if (!replaced) return NotReplaced{replaced.error(), refused};
  fs::remove(source, ec);  // in place already; a leftover is replaced by the next download
  return std::nullopt;
}

void drop_refused_update(const fs::path& staged, const fs::path& executable, const Error& why) {
  std::error_code ignored;
  fs::remove(staged, ignored);
  fs::remove(executable.parent_path() / kUpdateMarkerName, ignored);
  std::fprintf(stderr, "the downloaded update %s was refused and removed: %s\n", staged.c_str(), why.message.c_str());
}

}  // namespace kv
