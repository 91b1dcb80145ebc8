#include "core/hand_over.hpp"

#include <cerrno>
#include <thread>

#include "platform/files.hpp"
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

namespace {

constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;

bool make_executable(const fs::path& path) {
  std::error_code ec;
  fs::permissions(path, kExecutable, fs::perm_options::add, ec);
  return !ec;
}

bool copy_then_rename(const fs::path& source, const fs::path& target) {
  const fs::path copy = platform::temporary_sibling(target);
  std::error_code ec;
  if (!fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec) || !make_executable(copy) ||
      !platform::rename_replace(copy, target).ok()) {
    fs::remove(copy, ec);
    return false;
  }
  fs::remove(source, ec);
  return true;
}

}  // namespace

bool move_executable(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::rename(source, target, ec);
  if (ec == std::errc::cross_device_link) return copy_then_rename(source, target);
  if (ec) return false;
  // The move is done: another try could only fail for want of the source.
  (void)make_executable(target);
  return true;
}

int run_hand_over(const HandOver& hand_over, const HandOverTiming& timing) {
  std::this_thread::sleep_for(timing.initial_wait);
  for (int attempt = 0; attempt < timing.tries; ++attempt) {
    if (move_executable(hand_over.source, hand_over.target)) break;
    std::this_thread::sleep_for(timing.retry_pause);
  }
  (void)platform::start_process(platform::ProcessSpec{hand_over.target, {}, std::nullopt, false, 0});
  return 0;
}

}  // namespace kv
