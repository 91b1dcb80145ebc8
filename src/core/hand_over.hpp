#pragma once
// The hand-over mode: a freshly downloaded executable replaces the installed one and starts it.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct HandOver {
  std::filesystem::path target;  // the executable to replace, then start
  std::filesystem::path source;  // the new executable
};

// The first "--replace" with two non-empty arguments after it selects the hand-over.
std::optional<HandOver> find_hand_over(const std::vector<std::string>& args);

struct HandOverTiming {
  std::chrono::milliseconds initial_wait{2000};
  std::chrono::milliseconds retry_pause{300};
  int tries = 20;
};

// Moves the source over the target (retrying while the old process still holds it), starts the
// target whether or not that worked, and gives the exit code 0.
int run_hand_over(const HandOver& hand_over, const HandOverTiming& timing = {});

// Moves `source` over `target`; across file systems the source is copied beside the target
// first and the copy renamed over it. The result is executable.
bool move_executable(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kv
