/*
 * Wraps the app in a progress callback that forwards each stage, its byte counts and its speed to
 * set_progress.
 */
#include "game_files/app_progress.hpp"

namespace kv {

ProgressFn progress_to(App& app) {
  return [&app](const std::string& stage, std::uint64_t done, std::uint64_t total, std::uint64_t speed) {
    set_progress(app, stage, done, total, speed);
  };
}

}  // namespace kv
