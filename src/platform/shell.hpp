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

class RaiseRequests;

struct ShellHooks {
  // Runs once, before the page can call any command; receives the shell's own services.
  std::function<void(EventSink& events, FileDialogs& dialogs, Opener& opener)> setup;
  // One page call, on the bridge's command thread (one at a time, in arrival order; what it needs
  // of the window's thread the shell's services hand over), or at once on the window's thread for
  // a window command; nullopt: unknown command.
  std::function<std::optional<CommandReply>(const std::string& name, const std::string& args_json,
                                            WindowControl& window)>
      dispatch;
  // The commands that only act on the window (minimise, maximise, close, its state): they never
  // wait behind the others.
  std::function<bool(const std::string& name)> is_window_command;
  // Asked on the window's thread for every close request, at once, whatever command runs; false
  // refuses the close. A command still running when the window has closed is not waited for.
  std::function<bool()> allow_close;
};

// Builds the application from the configuration and runs its event loop; returns the exit code.
// Other starts on the same data folder bring the window to the front through `raise_requests`.
int run_shell(int argc, char** argv, const webui::AppConfig& config, ShellHooks hooks,
              RaiseRequests* raise_requests = nullptr);

}  // namespace kv::platform
