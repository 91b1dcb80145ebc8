#pragma once
// A child process run to its end with its whole output kept, under a time limit.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/process.hpp"

namespace kv {

struct CapturedRun {
  std::optional<int> exit_code;  // none when the run was stopped at its time limit
  std::string out;               // the bytes of standard output and standard error as received
  std::string err;
  bool timed_out = false;
};

// Starts `spec` with piped output, reads both streams to their end and waits for the exit; a
// run still going after `limit` is killed. The error is the start's own text.
Result<CapturedRun> run_captured(platform::ProcessSpec spec, std::chrono::milliseconds limit);

// The bytes as UTF-8 text, each byte that starts no well-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The last `limit` bytes of UTF-8 text; a cut inside a character moves forward to its end.
std::string_view utf8_tail(std::string_view text, std::size_t limit);

// The first `limit` bytes of UTF-8 text; a cut inside a character moves back to its start.
std::string_view utf8_head(std::string_view text, std::size_t limit);

}  // namespace kv
