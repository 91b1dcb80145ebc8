#pragma once
// The desktop shell: the window, its web view, the command bridge and events.
#include <functional>
#include <optional>
#include <string>

#include "common/command_reply.hpp"
#include "platform/services.hpp"

namespace kv::webui {
struct AppConfig;
}

namespace kv::platform {

struct ShellHooks {
  // Runs once, before the page can call any command; receives the shell's own services.
  std::function<void(EventSink& events, FileDialogs& dialogs, Opener& opener)> setup;
  // One page call, on the bridge's command thread (one at a time, in arrival order; what it needs
  // of the window's thread the shell's services hand over); nullopt: unknown command.
  std::function<std::optional<CommandReply>(const std::string& name, const std::string& args_json,
                                            WindowControl& window)>
      dispatch;
  // Asked on the window's thread for every close request, in its turn behind the page calls made
  // before it and while no call runs; false refuses the close.
  std::function<bool()> allow_close;
};

// Builds the application from the configuration and runs its event loop; returns the exit code.
int run_shell(int argc, char** argv, const webui::AppConfig& config, ShellHooks hooks);

}  // namespace kv::platform
