#pragma once
// Where each page call runs. The window's own commands (minimise, maximise, close and whether it
// is maximised) act at once on the window's thread; every other command waits its turn on the
// command thread, so that a slow one (a sign-in, a download) never holds the window.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/command_reply.hpp"
#include "platform/qt/command_thread.hpp"
#include "platform/qt/window_thread.hpp"
#include "platform/services.hpp"

namespace kv::platform::qt {

using DispatchFn =
    std::function<std::optional<CommandReply>(const std::string& name, const std::string& args_json, WindowControl& window)>;

struct CallHooks {
  DispatchFn dispatch;                                   // nullopt: no such command
  std::function<bool(const std::string& name)> at_once;  // the commands that act on the window
  std::function<bool()> allow_close;                     // the close-time steps; false refuses the close
};

class CallRouter {
 public:
  // Gets the reply on the window's thread.
  using ReplyFn = std::function<void(CommandReply reply)>;

  // `window` is used on the window's thread only.
  CallRouter(CallHooks hooks, WindowThread& window_thread, WindowControl& window);
  ~CallRouter();  // shut_down()
  CallRouter(const CallRouter&) = delete;
  CallRouter& operator=(const CallRouter&) = delete;

  // The rest are for the window's thread.

  void call(const std::string& name, const std::string& args_json, ReplyFn reply);
  // Asked by the window on each close request, at once whatever command runs: the close-time
  // steps decide. Once they allow it, no waiting or later command starts.
  bool close_requested();
  // Once the event loop has ended: nothing more reaches the window's thread, and a command still
  // running is abandoned, neither waited for nor answered. What it writes goes to a temporary
  // name first, so the program may end in the middle of it.
  void shut_down();

 private:
  // What a command on the command thread uses: owned with its job, as it may outlive the router.
  struct Queued {
    DispatchFn dispatch;
    WindowThread& window_thread;
    WindowOnItsThread window;
  };

  CallHooks hooks_;
  WindowControl& window_;
  std::shared_ptr<Queued> queued_;
  CommandThread commands_;  // last: abandoned before the members above go
};

}  // namespace kv::platform::qt
