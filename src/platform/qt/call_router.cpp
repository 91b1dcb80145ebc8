#include "platform/qt/call_router.hpp"

#include <exception>

namespace kv::platform::qt {
namespace {

CommandReply run_command(const DispatchFn& dispatch, const std::string& name, const std::string& args_json,
                         WindowControl& window) {
  try {
    auto reply = dispatch(name, args_json, window);
    if (!reply) return CommandReply::reject(command_not_found(name));
    return *reply;
  } catch (const std::exception& e) {
    return CommandReply::reject(e.what());
  } catch (...) {
    return CommandReply::reject("Command " + name + " failed");
  }
}

}  // namespace

CallRouter::CallRouter(CallHooks hooks, WindowThread& window_thread, WindowControl& window)
    : hooks_(std::move(hooks)),
      window_(window),
      queued_(std::make_shared<Queued>(Queued{hooks_.dispatch, window_thread, {window_thread, window}})) {}

CallRouter::~CallRouter() { shut_down(); }

void CallRouter::call(const std::string& name, const std::string& args_json, ReplyFn reply) {
  if (hooks_.at_once && hooks_.at_once(name)) {
    reply(run_command(hooks_.dispatch, name, args_json, window_));
    return;
  }
  commands_.post([queued = queued_, name, args_json, reply = std::move(reply)] {
    CommandReply answer = run_command(queued->dispatch, name, args_json, queued->window);
    // Dropped once the window's thread takes no more work: the window is gone. Moved on, as a
    // reply may be a picture of tens of megabytes.
    (void)queued->window_thread.run([&] {
      reply(std::move(answer));
      return true;
    });
  });
}

bool CallRouter::close_requested() {
  if (hooks_.allow_close && !hooks_.allow_close()) return false;
  // The window is going and the program with it.
  commands_.request_stop();
  return true;
}

void CallRouter::shut_down() {
  queued_->window_thread.stop();
  commands_.abandon();
}

}  // namespace kv::platform::qt
