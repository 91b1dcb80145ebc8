#include "commands/launcher_app.hpp"

#include <cstdlib>

#include "commands/dispatcher.hpp"
#include "core/store_file.hpp"
#include "update/update_swap.hpp"

namespace kv {

LauncherApp::LauncherApp(const Keyring& keyring) {
  // The key lives in the desktop's Secret Service, else beside "launcher.json"; without a data
  // folder the store can't be used either.
  auto data_dir = folders_.app_data_dir();
  const platform::fs::path folder = data_dir ? *data_dir : platform::fs::path(".");
  protection_ = std::make_unique<platform::KeyProtection>(folder / "protection.key", keyring(environment_, folder));
  Services services;
  services.folders = &folders_;
  services.clock = &clock_;
  services.environment = &environment_;
  services.protection = protection_.get();
  services.exit_process = [this](int code) {
    end_helpers();
    std::_Exit(code);
  };
  app_ = std::make_unique<App>(std::move(services), Endpoints::built_in());
}

void LauncherApp::end_helpers() {
  // Each run stops its program within a few of its wait steps; the end does not wait longer.
  (void)app_->helper_runs().end_all(std::chrono::seconds(2));
}

void LauncherApp::after_window_closed() {
  // A failed swap stays staged with its marker; there is no window left to tell.
  if (close_allowed_) (void)swap_after_window_closed(*app_);
}

platform::ShellHooks LauncherApp::shell_hooks() {
  platform::ShellHooks hooks;
  hooks.setup = [this](platform::EventSink& events, platform::FileDialogs& dialogs, platform::Opener& opener) {
    app_->services().events = &events;
    app_->services().dialogs = &dialogs;
    app_->services().opener = &opener;
    setup_.start(*app_);
  };
  hooks.dispatch = [this](const std::string& name, const std::string& args_json, platform::WindowControl& window) {
    // The window's own commands run on its thread and need no store.
    if (!is_window_command(name)) setup_.wait();
    return dispatch_command(*app_, name, args_json, window);
  };
  hooks.is_window_command = [](const std::string& name) { return is_window_command(name); };
  hooks.allow_close = [this] {
    // Until the store is loaded no game can run, and the close does not wait for the keyring.
    // Decided against a game's start: a launch still preparing then starts nothing.
    return close_allowed_ =
               app_->helper_runs().end_if([this] { return !setup_.finished() || on_close_requested(*app_); });
  };
  return hooks;
}

}  // namespace kv
