#pragma once
// A child process run to its end with its whole output kept, under a time limit.
#include <chrono>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "core/app.hpp"
#include "platform/process.hpp"

namespace kv {

struct CapturedRun {
  std::optional<int> exit_code;  // none when the run was stopped at its time limit
  std::string out;               // the bytes of standard output and standard error as received
  std::string err;
  bool timed_out = false;
};

// Starts `spec` with piped output, reads both streams to their end and waits for the exit; a
// run still going after `limit` is killed, and so is one whose launcher is ending (`helpers`) or
// has ended in any way.
// The error is the start's own text.
Result<CapturedRun> run_captured(platform::ProcessSpec spec, std::chrono::milliseconds limit, HelperRuns& helpers);

}  // namespace kv
