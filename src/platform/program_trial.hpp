#pragma once
// A program started once to see whether it runs here at all, and what it says: the try a
// downloaded launcher must pass before it may take the running one's place.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace kv::platform {

namespace fs = std::filesystem;

// What a program said and how it ended. Each output is kept up to kTrialOutputLimit bytes; the
// rest is read and dropped, so a talkative program never blocks on a full pipe.
struct TrialRun {
  enum class Ending { exited, signalled, timed_out, stopped };
  Ending ending = Ending::exited;
  int code = 0;  // the exit code, or the signal's number
  std::string output;
  std::string errors;
};

inline constexpr std::size_t kTrialOutputLimit = 4096;

// Starts `program` with `args` and waits at most `bound` for its end. It runs without a window
// (no display in its environment here; on Windows without a console window), with nothing on its
// standard input and every library and symbol it needs resolved before it runs (LD_BIND_NOW=1),
// so that a program linked against libraries this system lacks fails at once. At the bound it is
// killed with everything it started, and so it is soon after `stopped` (asked while it runs, when
// given) says so (Ending::stopped). It is a helper of the launcher's: it never outlives the
// launcher (see ProcessSpec::ends_with_launcher), and the calling thread waits for it. Errors: the
// system's text when it cannot be started at all (a missing program interpreter among them).
Result<TrialRun> run_program_trial(const fs::path& program, const std::vector<std::string>& args,
                                   std::chrono::milliseconds bound, const std::function<bool()>& stopped = {});

}  // namespace kv::platform
