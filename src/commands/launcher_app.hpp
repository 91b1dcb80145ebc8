#pragma once
// The launcher as the shell runs it: the real services, the dispatcher and the close rule.
#include <atomic>
#include <memory>

#include "core/app.hpp"
#include "platform/linux/linux_services.hpp"
#include "platform/shell.hpp"

namespace kv {

class LauncherApp {
 public:
  LauncherApp();

  App& app() { return *app_; }
  // The setup hook, the command handler and the close rule, for the shell.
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
};

}  // namespace kv
