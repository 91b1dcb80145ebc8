#include "core/hand_over.hpp"

#include <cstdio>
#include <thread>

#include "core/new_executable.hpp"
#include "platform/process.hpp"

namespace kv {

namespace fs = std::filesystem;

std::optional<HandOver> find_hand_over(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--replace") continue;
    const std::string target = i + 1 < args.size() ? args[i + 1] : "";
    const std::string source = i + 2 < args.size() ? args[i + 2] : "";
    if (target.empty() || source.empty()) return std::nullopt;
    return HandOver{target, source};
  }
  return std::nullopt;
}

Result<fs::path> staged_file_path(const platform::Folders& folders) {
  auto temp = folders.private_temp_dir();
  if (!temp) return temp.error();
  return *temp / kStagedFileName;
}

namespace {

// Written exactly as the launcher writes them: absolute, compared after removing "." and "..".
bool same_path(const fs::path& given, const fs::path& expected) {
  return given.is_absolute() && given.lexically_normal() == expected.lexically_normal();
}

}  // namespace

Status check_hand_over(const HandOver& hand_over, const platform::Folders& folders) {
  auto executable = folders.executable_path();
  if (!executable) return executable.error();
  if (!same_path(hand_over.target, *executable))
    return make_error("--replace: " + hand_over.target.string() + " is not this program's executable");
  auto staged = staged_file_path(folders);
  if (!staged) return staged.error();
  if (!same_path(hand_over.source, *staged))
    return make_error("--replace: " + hand_over.source.string() + " is not the downloaded update " +
                      staged->string());
  return {};
}

int run_hand_over(const HandOver& hand_over, const platform::Folders& folders, const HandOverTiming& timing) {
  if (Status allowed = check_hand_over(hand_over, folders); !allowed) {
    std::fprintf(stderr, "%s\n", allowed.message().c_str());
    return kHandOverRefused;
  }
  std::this_thread::sleep_for(timing.initial_wait);
  // The launcher that started this one may still be ending; the target must not find it there.
  if (auto data_dir = folders.app_data_dir())
    (void)platform::wait_for_data_folder_release(*data_dir, timing.ending_launcher);
  std::optional<NotReplaced> failed;
  for (int attempt = 0; attempt < timing.tries; ++attempt) {
    failed = replace_executable(hand_over.source, hand_over.target, timing.trial);
    // A file that cannot be a program, or does not run here, never replaces a working one, and no
    // later try would change that.
    if (!failed || failed->refused) break;
    std::this_thread::sleep_for(timing.retry_pause);
  }
  // The old one is started again; a refused file is not handed over again, nor put in place at its
  // next close.
  if (failed && failed->refused) drop_refused_update(hand_over.source, hand_over.target, failed->error);
  (void)platform::start_process(platform::ProcessSpec{hand_over.target, {}, std::nullopt, false, 0});
  return 0;
}

}  // namespace kv
