#include "launch/captured_run.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

namespace kv {

namespace {

using ReadFn = long (platform::ChildProcess::*)(char*, std::size_t);

void read_to_end(platform::ChildProcess& child, ReadFn read, std::string& into) {
  char buffer[8192];
  for (long n; (n = (child.*read)(buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(n));
}

// Waits for the exit in short steps, so that an ending launcher is noticed; nullopt when the
// run was stopped at its time limit or by the launcher's end.
std::optional<int> wait_or_stop(platform::ChildProcess& child, std::chrono::milliseconds limit,
                                const HelperRuns& helpers) {
  constexpr int kStepMs = 50;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (auto code = child.wait_for(static_cast<int>(std::clamp<long long>(left.count(), 0, kStepMs)))) return code;
    if (helpers.ending() || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
}

}  // namespace

Result<CapturedRun> run_captured(platform::ProcessSpec spec, std::chrono::milliseconds limit, HelperRuns& helpers) {
  const HelperRun counted(helpers);
  if (!counted.counted()) return make_error(kLauncherEnding);
  spec.pipe_output = true;
  spec.ends_with_launcher = true;  // waited for on this thread, which the parent-death signal follows
  auto started = platform::start_process(spec);
  if (!started) return started.error();
  platform::ChildProcess& child = **started;

  CapturedRun run;
  // Both pipes are drained on threads of their own while this one keeps the time: a child
  // blocked on a full pipe would never exit, and a silent one must still be stopped.
  std::thread out_reader;
  std::thread err_reader;
  try {
    out_reader = std::thread(read_to_end, std::ref(child), &platform::ChildProcess::read_stdout, std::ref(run.out));
    err_reader = std::thread(read_to_end, std::ref(child), &platform::ChildProcess::read_stderr, std::ref(run.err));
  } catch (const std::system_error& e) {
    child.kill();
    (void)child.wait();
    if (out_reader.joinable()) out_reader.join();
    return make_error(e.what());
  }
  run.exit_code = wait_or_stop(child, limit, helpers);
  if (!run.exit_code) {
    child.kill();
    (void)child.wait();
    run.timed_out = !helpers.ending();
  }
  out_reader.join();
  err_reader.join();
  return run;
}

}  // namespace kv
