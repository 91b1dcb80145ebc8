#pragma once
// The hand-over mode: a freshly downloaded executable replaces the installed one and starts it.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "core/new_executable.hpp"
#include "platform/instance.hpp"
#include "platform/services.hpp"

namespace kv {

// The downloaded launcher waiting in this user's private temporary folder: the only file a
// hand-over takes.
inline constexpr const char* kStagedFileName = "kelvaron-launcher.new";

// The exit code of a hand-over refused for its arguments; nothing is touched then.
inline constexpr int kHandOverRefused = 2;

struct HandOver {
  std::filesystem::path target;  // the executable to replace, then start
  std::filesystem::path source;  // the new executable
};

// The first "--replace" with two non-empty arguments after it selects the hand-over.
std::optional<HandOver> find_hand_over(const std::vector<std::string>& args);

// "kelvaron-launcher.new" in this user's private temporary folder.
Result<std::filesystem::path> staged_file_path(const platform::Folders& folders);

// Accepts only the running executable's own path as the target and the staged file as the
// source, so that the hand-over cannot be made to move any file over any other.
Status check_hand_over(const HandOver& hand_over, const platform::Folders& folders);

struct HandOverTiming {
  std::chrono::milliseconds initial_wait{2000};
  std::chrono::milliseconds retry_pause{300};
  int tries = 20;
  std::chrono::milliseconds trial = kTrialBound;  // for the new program to say who it is
  // How long the launcher that started the hand-over is given to end and let go of its data
  // folder; the target would otherwise find it there and only bring its window forward.
  platform::InstanceWait ending_launcher{};
};

// Refused paths end it at once with kHandOverRefused. Otherwise, once the ending launcher has let
// go of the data folder, when the source can be a program of this system and runs here as a
// launcher (see replace_executable), it replaces the target (retrying while the old process still
// holds it); a source refused so is not tried again but removed with its marker (see
// drop_refused_update). The target is started whether or not that worked, and the exit code is 0.
int run_hand_over(const HandOver& hand_over, const platform::Folders& folders, const HandOverTiming& timing = {});

}  // namespace kv
