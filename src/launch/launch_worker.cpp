#include "launch/launch_worker.hpp"

#include <exception>

#include "launch/game_command.hpp"
#include "launch/game_process.hpp"
#include "launch/launch_events.hpp"
#include "launch/launch_log.hpp"
#include "platform/files.hpp"

namespace kv {

namespace {

Status launch_pipeline(LaunchJob& job) {
  App& app = *job.app;
  auto log = [&](std::string_view message) { append_log_line(app, job.log_path, message); };

  log("thread started");
  // Two launchers preparing one game folder undo each other's work (each empties the runtime
  // unpack folder the other fills): the folder is held until the game has started.
  auto folder = platform::try_lock_folder(job.game_dir);
  if (!folder) return folder.error();
  if (!folder->held()) return make_error(kGameFolderBusy);
  auto java = job.steps.provision_java(job);
  if (!java) return java.error();
  log("java ok");
  KV_TRY(job.steps.install_neoforge(job));
  log("neoforge ok");
  auto prepared = job.steps.prepare_version(app, job.game_dir, job.version_id);
  if (!prepared) return prepared.error();
  log("game ok");
  KV_TRY(job.steps.sync_modpack(job));
  log("modpack ok");
  auto command = build_command(app, *prepared, *java, job.settings, job.identity);
  if (!command) return command.error();
  log("build_command ok, spawning java");
  append_log_text(job.log_path,
                  "--- ARGS: " + argument_list_text(mask_token_arguments(command->args, job.identity.token)) + "\n");

  // Once the launcher's end is decided (its window closed) no game starts: nobody would follow it
  // or remove its argument file. From here on the close is refused instead.
  if (!app.helper_runs().unless_ending([&] { app.state().running.set(true); })) return make_error(kLauncherEnding);
  emit_state(app, "running");
  auto game = start_game(app, *command);
  if (!game) return game.error();
  follow_game(app, std::move(*game), command->working_dir / "output.log", job.identity.token, std::move(job.claim));
  return {};
}

void fail_launch(App& app, const std::filesystem::path& log_path, const std::string& text) {
  append_log_line(app, log_path, "ERROR: " + text);
  emit_text(app, "game:error", text);
  emit_state(app, "idle");
  app.state().running.set(false);
  app.state().progress.set(LaunchProgress{});
}

}  // namespace

void launch_thread(LaunchJob job) {
  Status outcome;
  try {
    outcome = launch_pipeline(job);
  } catch (const std::exception& e) {
    outcome = make_error(e.what());
  } catch (...) {
    outcome = make_error("unknown error");
  }
  if (!outcome) fail_launch(*job.app, job.log_path, outcome.message());
  job.claim.release();
}

}  // namespace kv
