/*
 * Handles the Play command and the progress poll. Play refuses at once when a game runs or the
 * launch slot is taken. It then copies the settings and token under the store lock and asks the
 * account API to validate the token and then prepare the launch. After that it fills a LaunchJob
 * with the prepared nick and uuid, writes a header line to "launch.log", publishes the first
 * progress record and spawns the launch thread. Each reply is a compact JSON object with "ok" and,
 * on refusal, "error".
 */
#include "launch/launch_command.hpp"

#include <system_error>

#include "account/account_api.hpp"
#include "common/fatal.hpp"
#include "core/store_file.hpp"
#include "launch/launch_log.hpp"
#include "launch/launch_threads.hpp"
#include "launch/launch_worker.hpp"

namespace kv {

namespace {

CommandReply launch_result(const char* error) {
  json::Value result = json::Value::object();
  result["ok"] = error == nullptr;
  if (error != nullptr) result["error"] = error;
  return CommandReply::value(json::dump_compact(result));
}

// `text` only has to live through the call, since launch_result copies it into the JSON value.
CommandReply refuse(const std::string& text) { return launch_result(text.c_str()); }

LaunchProgress first_progress() { return LaunchProgress{false, "Запуск", std::nullopt, 0, 1, 0}; }

}  // namespace

CommandReply game_launch(CommandCall& call) { return game_launch(call, real_launch_steps()); }

CommandReply game_launch(CommandCall& call, LaunchSteps steps) {
  App& app = call.app();
  // When `running` is already set, try_claim is never reached, so nothing is claimed. Once the
  // claim is adopted, every later refusal drops `claim`, which gives the slot back.
  if (app.state().running.copy() || !app.launch_slot().try_claim()) return refuse(kGameAlreadyRunning);
  LaunchClaim claim = LaunchClaim::adopt(app);

  Settings settings;
  std::string token;
  {
    // The copies are made inside this scope so the two network calls below run without holding the
    // store lock.
    auto store = app.state().store.lock();
    if (!store->auth) return refuse(kSignInFirst);
    settings = store->settings;
    token = store->auth->token;
  }
  const std::string body = token_request(token);
  auto validated = post_json(settings.authUrl, "auth/validate", body);
  if (!validated || !reply_ok(*validated)) {
    // Both a transport failure and a rejected token clear the stored account, so the player must
    // sign in again.
    update_store(app, [](StoreShape& store) { replace_account(store, std::nullopt); });
    return refuse(kSessionExpired);
  }
  auto prepared = post_json(settings.authUrl, "auth/launch", body);
  // A transport failure of the prepare call keeps the account and refuses with that call's own
  // message.
  if (!prepared) return refuse(prepared.message());
  if (!reply_ok(*prepared)) return refuse(kLaunchNotPrepared);

  LaunchJob job;
  job.app = &app;
  job.game_dir = game_dir(app);
  job.log_path = job.game_dir / "launch.log";
  job.version_id = kLaunchVersionId;
  job.settings = settings;
  // The token is the stored one, while nick and uuid come from the prepare reply, read by
  // reply_text.
  job.identity = AuthState{token, reply_text(*prepared, "nick"), reply_text(*prepared, "uuid")};
  job.steps = std::move(steps);
  job.claim = std::move(claim);

  std::error_code ignored;
  std::filesystem::create_directories(job.game_dir, ignored);
  append_log_text(job.log_path, "=== " + unix_secs(app) + " game_launch v=" + job.version_id +
                                    " root=" + job.game_dir.string() + "\n");
  emit_progress(app, first_progress());

  // A non-empty return means no thread could start. The job, claim included, would then still be
  // in the returned body, so this is fatal rather than a refusal.
  if (spawn_launch_thread(app, [job = std::make_shared<LaunchJob>(std::move(job))] { launch_thread(std::move(*job)); }))
    fatal("could not start the launch thread");
  // Success means only that the launch was accepted; later failures reach the page as "game:error"
  // events.
  return launch_result(nullptr);
}

CommandReply game_progress(CommandCall& call) {
  App& app = call.app();
  LaunchProgress progress = app.state().progress.copy();
  progress.running = app.state().running.copy();
  // While a launch or game runs, the stage text is blanked and the rest of the record is returned
  // as last stored.
  if (progress.running) progress.stage.clear();
  return CommandReply::value(write_progress_json(progress));
}

}  // namespace kv
