#pragma once
// The launcher as the shell runs it: the real services, the dispatcher and the close rule.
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

 private:
  platform::LinuxFolders folders_;
  platform::SystemClock clock_;
  platform::ProcessEnvironment environment_;
  std::unique_ptr<platform::KeyFileProtection> protection_;
  std::unique_ptr<App> app_;
};

}  // namespace kv
