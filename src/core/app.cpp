/*
 * Holds the shared state, the platform services and the endpoints, and derives common values from
 * them. Folder lookups and a missing state end the program through fatal instead of returning an
 * error, so callers get plain paths. A progress update stores the record first and then sends it
 * to the page.
 */
#include "core/app.hpp"

#include "common/fatal.hpp"

namespace kv {

App::App(Services services, Endpoints endpoints)
    : services_(std::move(services)), endpoints_(std::move(endpoints)) {}

void App::manage(std::unique_ptr<AppState> state) {
  // Any later call is ignored, and its state is destroyed with the argument.
  if (!state_) state_ = std::move(state);
}

AppState& App::state() {
  // Calling this before manage ends the program; code that may run before setup first waits on
  // BackgroundSetup.
  if (!state_) fatal("state not managed");
  return *state_;
}

namespace {

fs::path folder_or_die(Result<fs::path> folder, std::string_view what) {
  if (!folder) fatal(std::string(what) + ": " + folder.message());
  return *folder;
}

}  // namespace

// The folders service is asked again on every call; no folder is created.
fs::path app_data_dir(App& app) { return folder_or_die(app.services().folders->app_data_dir(), "app dir"); }
fs::path store_path(App& app) { return app_data_dir(app) / "launcher.json"; }
fs::path game_dir(App& app) { return app_data_dir(app) / "game"; }
fs::path resource_dir(App& app) { return folder_or_die(app.services().folders->resource_dir(), "res dir"); }

std::string unix_secs(App& app) {
  const auto since_epoch = app.services().clock->now().time_since_epoch();
  // A clock before 1970 gives "0" here, while now_ms below ends the program instead.
  if (since_epoch.count() < 0) return "0";
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

std::uint64_t now_ms(App& app) {
  const auto since_epoch = app.services().clock->now().time_since_epoch();
  if (since_epoch.count() < 0) fatal("time went backwards");
  // The check above keeps the count non-negative before it is made unsigned.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

bool emit_event(App& app, std::string_view name, const std::string& payload_json) {
  auto* events = app.services().events;
  // Before the shell provides an event sink, this gives false instead of failing.
  return events != nullptr && events->emit(name, payload_json);
}

bool emit_progress(App& app, const LaunchProgress& progress) {
  return emit_event(app, "game:progress", write_progress_json(progress));
}

void set_progress(App& app, const std::string& stage, std::uint64_t done, std::uint64_t total, std::uint64_t speed) {
  // The record is built whole each time, so nothing from the previous record carries over.
  LaunchProgress record{false, stage, std::nullopt, done, total, speed};
  // Stored before the event goes out, so the stored record is already this one when the page hears
  // of it.
  app.state().progress.set(record);
  emit_progress(app, record);
}

}  // namespace kv
