#include "platform/qt/bridge.hpp"

#include <QWebEnginePage>

#include <cctype>
#include <exception>
#include <nlohmann/json.hpp>

#include "common/argument_errors.hpp"
#include "platform/qt/app_scheme.hpp"

namespace kv::platform::qt {
namespace {

using nlohmann::json;

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

// Reads one named argument of a shell operation; the texts follow the command bridge's.
template <class T>
std::optional<T> argument(const json& args, const char* key, const char* operation, CommandReply& failure) {
  if (!args.is_object() || !args.contains(key)) {
    failure = CommandReply::reject(missing_argument(operation, key).message);
    return std::nullopt;
  }
  try {
    return args.at(key).get<T>();
  } catch (const std::exception& e) {
    failure = CommandReply::reject(argument_error(operation, key, e.what()).message);
    return std::nullopt;
  }
}

}  // namespace

Bridge::Bridge(BridgeContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)), window_for_commands_(context_.window_thread, context_.window) {}

Bridge::~Bridge() { shut_down(); }

bool Bridge::called_from_own_page() const { return is_app_origin(context_.page.url()); }

void Bridge::invoke(int call_id, const QString& name, const QString& args_json) {
  // The channel is only for the launcher's own page; anything else gets no answer at all.
  if (!called_from_own_page()) return;
  commands_.post([this, call = Call{page_generation_, call_id, name.toStdString(), args_json.toStdString()}] {
    const CommandReply reply = run(call);
    context_.window_thread.run([&] {
      settle(call, reply);
      return true;
    });
  });
}

void Bridge::settle(const Call& call, const CommandReply& reply) {
  if (call.page_generation == page_generation_) {
    Q_EMIT settled(call.id, reply.ok, QString::fromStdString(reply.json));
  }
}

CommandReply Bridge::run(const Call& call) {
  try {
    if (webui::is_shell_operation(call.name)) {
      return context_.window_thread.run([&] { return run_shell_operation(call); })
          .value_or(CommandReply::reject("the window is closed"));
    }
    auto reply = context_.dispatch(call.name, call.args_json, window_for_commands_);
    if (!reply) return CommandReply::reject(command_not_found(call.name));
    return *reply;
  } catch (const std::exception& e) {
    return CommandReply::reject(e.what());
  } catch (...) {
    return CommandReply::reject("Command " + call.name + " failed");
  }
}

bool Bridge::close_requested() {
  if (close_allowed_) return true;
  commands_.post([this] { decide_close(); });
  return false;
}

void Bridge::decide_close() {
  // The steps run on the window's thread while this thread waits, so no command runs meanwhile.
  const bool closing = context_.window_thread
                           .run([this] {
                             if (context_.allow_close && !context_.allow_close()) return false;
                             close_allowed_ = true;
                             context_.window.request_close();
                             return true;
                           })
                           .value_or(false);
  // The window is going and the program with it: later calls are not started.
  if (closing) commands_.request_stop();
}

void Bridge::shut_down() {
  context_.window_thread.stop();
  commands_.join();
}

CommandReply Bridge::run_shell_operation(const Call& call) {
  if (auto allowed = context_.permissions.authorize(context_.window_label, call.name); !allowed) {
    return CommandReply::reject(allowed.message());
  }
  if (call.name == webui::kEventListen) return listen(call.args_json);
  if (call.name == webui::kEventUnlisten) return unlisten(call.args_json);
  return CommandReply::reject(command_not_found(call.name));
}

CommandReply Bridge::listen(const std::string& args_json) {
  const char* op = "plugin:event|listen";
  json args = json::parse(args_json, nullptr, false);
  CommandReply failure;
  auto event = argument<std::string>(args, "event", op, failure);
  if (!event) return failure;
  auto handler = argument<int>(args, "handler", op, failure);
  if (!handler) return failure;
  if (!valid_event_name(*event)) {
    return CommandReply::reject(
        argument_error(op, "event", "an event name holds only letters, digits and the characters - / : _").message);
  }
  subscriptions_[*handler] = *event;
  return CommandReply::value(std::to_string(*handler));
}

CommandReply Bridge::unlisten(const std::string& args_json) {
  const char* op = "plugin:event|unlisten";
  json args = json::parse(args_json, nullptr, false);
  CommandReply failure;
  auto id = argument<int>(args, "eventId", op, failure);
  if (!id) return failure;
  subscriptions_.erase(*id);
  return CommandReply::null();
}

void Bridge::deliver_event(const std::string& name, const std::string& payload_json) {
  const QString event = QString::fromStdString(name);
  const QString payload = QString::fromStdString(payload_json);
  for (const auto& [listener, subscribed] : subscriptions_) {
    if (subscribed == name) Q_EMIT eventRaised(listener, event, payload);
  }
}

void Bridge::forget_page() {
  ++page_generation_;
  subscriptions_.clear();
}

void Bridge::startDrag() {
  if (called_from_own_page()) context_.frame.start_move();
}

void Bridge::toggleMaximize() {
  if (called_from_own_page()) context_.frame.toggle_maximized();
}

}  // namespace kv::platform::qt
