#pragma once
// The launcher as the shell runs it: the real services, the dispatcher and the close rule.
#include <atomic>
#include <functional>
#include <memory>

#include "core/app.hpp"
#include "core/background_setup.hpp"
#include "platform/linux/linux_services.hpp"
#include "platform/shell.hpp"

namespace kv {

class LauncherApp {
 public:
  // Where the protection key is kept besides its file: the session's Secret Service, or none.
  using Keyring = std::function<std::unique_ptr<platform::KeyStore>(const platform::Environment& environment,
                                                                    const platform::fs::path& data_dir)>;
  explicit LauncherApp(const Keyring& keyring = session_keyring);
  static std::unique_ptr<platform::KeyStore> session_keyring(const platform::Environment& environment,
                                                             const platform::fs::path& data_dir) {
    return platform::session_secret_service(environment, data_dir);
  }

  App& app() { return *app_; }
  // The setup hook, the command handler and the close rule, for the shell. The store is loaded
  // beside the window; commands wait for it, the window's own commands and the close do not.
  platform::ShellHooks shell_hooks();
  // Stops the helper programs of a launch being prepared, before the process ends.
  void end_helpers();
  // Once the window has closed: puts a staged update in place where the program does so itself.
  void after_window_closed();

 private:
  platform::LinuxFolders folders_;
  platform::SystemClock clock_;
  platform::ProcessEnvironment environment_;
  std::unique_ptr<platform::KeyProtection> protection_;
  std::unique_ptr<App> app_;
  std::atomic<bool> close_allowed_{false};  // the window closed through the close rule, not by ending the program
  BackgroundSetup setup_;  // after the app: ends before it
};

}  // namespace kv
