#include "update/update_swap.hpp"

#include <optional>

#include "core/new_executable.hpp"
#include "platform/files.hpp"
#include "update/swap_script.hpp"
#include "update/update_files.hpp"

namespace kv {

namespace {

// The staged update waiting beside this executable, when the marker and the file are both there.
struct StagedUpdate {
  ExecutablePlace place;
  fs::path staged;
};

std::optional<StagedUpdate> find_staged_update(App& app) {
  auto place = executable_place(app);
  if (!place || !is_present(update_marker_path(*place))) return std::nullopt;
  // Only looked up with a marker: finding the temporary folder may create it.
  auto staged = staged_file_path(app);
  if (!staged || !is_present(*staged)) return std::nullopt;
  return StagedUpdate{std::move(*place), std::move(*staged)};
}

void start_swap(const StagedUpdate& update, const ProcessStarter& start) {
  std::error_code ignored;
  fs::remove(update_marker_path(update.place), ignored);
  const fs::path script = swap_script_path(update.place);
  const std::string text = swap_script_text(update.place.executable, update.staged, platform::current_process_id());
  if (!platform::write_file_atomic(script, text).ok()) return;
  // Neither waited for nor examined: the close goes on in any case.
  (void)start(swap_starter_spec(script));
}

}  // namespace

Result<std::unique_ptr<platform::ChildProcess>> start_program(const platform::ProcessSpec& spec) {
  auto program = platform::find_program(spec.program);
  if (!program) return program.error();
  platform::ProcessSpec found = spec;
  found.program = std::move(*program);
  return platform::start_process(found);
}

bool on_close_requested(App& app, const ProcessStarter& start, platform::CloseSwap swap) {
  if (app.state().running.copy()) return false;
  if (swap != platform::CloseSwap::swap_script) return true;  // done once the window has closed
  if (auto update = find_staged_update(app)) start_swap(*update, start);
  return true;
}

Status swap_after_window_closed(App& app, platform::CloseSwap swap) {
  if (swap != platform::CloseSwap::after_window_closed) return {};
  auto update = find_staged_update(app);
  if (!update) return {};
  // Another instance may have swapped already: this process then runs from a file that has no
  // name any more, and the update waits for the executable now at the path.
  if (!is_present(update->place.executable))
    return make_error(update->place.executable.string() + ": the running executable is no longer there");
  if (auto failed = replace_executable(update->staged, update->place.executable)) {
    // Refused, it would be copied and tried again at every close; anything else (a folder that
    // cannot be written) may pass by the next one.
    if (failed->refused) drop_refused_update(update->staged, update->place.executable, failed->error);
    return failed->error;
  }
  std::error_code ignored;
  fs::remove(update_marker_path(update->place), ignored);
  return {};
}

Status apply_update(App& app, const ProcessStarter& start) {
  // The launcher would end under the game, whose exit nobody would follow any more.
  if (app.launch_slot().claimed() || app.state().running.copy()) return make_error(kUpdateWhileGame);
  auto executable = app.services().folders->executable_path();
  if (!executable) return executable.error();
  auto staged = staged_file_path(app);
  if (!staged || !is_present(*staged)) return make_error(kNotDownloaded);
  // The hand-over would refuse it and start this version again: better to keep running.
  if (!check_executable_file(*staged)) return make_error(kNotDownloaded);
  platform::ProcessSpec hand_over;
  // The running executable does the hand-over, not the staged file: nothing is started from the
  // temporary folder, which may be mounted without the right to execute. Here the target may be
  // replaced while the process that runs from it is still alive.
  hand_over.program = *executable;
  hand_over.args = {"--replace", executable->string(), staged->string()};
  hand_over.creation_flags = platform::kCreateNoWindow;
  auto started = start(hand_over);
  if (!started) return started.error();
  app.services().exit_process(0);
  return {};
}

CommandReply update_apply(CommandCall& call) {
  Status applied = apply_update(call.app());
  if (!applied) return CommandReply::reject(applied.message());
  // Reached only where ending the process returns (tests).
  return CommandReply::null();
}

}  // namespace kv
