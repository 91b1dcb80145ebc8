#pragma once
// The progress of a launch, polled by the page and sent as "game:progress".
#include <cstdint>
#include <optional>
#include <string>

namespace kv {

struct LaunchProgress {
  bool running = false;
  std::string stage;
  std::optional<std::string> file;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t speed = 0;

  bool operator==(const LaunchProgress&) const = default;
};

std::string write_progress_json(const LaunchProgress& progress);

}  // namespace kv
