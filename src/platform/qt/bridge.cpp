/*
 * Implements the page's end of the bridge. invoke answers the shell's event operations at once and
 * sends every other command through CallRouter, with settle as the reply; settle drops replies for
 * a replaced document and parks large ones. listen fills a map from listener id to event name that
 * deliver_event reads. forget_page raises the generation, clears subscriptions and drops parked
 * replies, so a late reply for an old document never reaches the new one.
 */
#include "platform/qt/bridge.hpp"

#include <QWebEnginePage>

#include <cctype>
#include <exception>
#include <string_view>
#include <nlohmann/json.hpp>

#include "common/argument_errors.hpp"
#include "platform/qt/app_scheme.hpp"

namespace kv::platform::qt {
namespace {

using nlohmann::json;

// Non-empty, and only letters, digits and - / : _; e.g. "auth:changed" passes, "a b" fails.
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
  // Arguments that failed to parse are a discarded value, not an object, so malformed JSON reads
  // as a missing argument.
  if (!args.is_object() || !args.contains(key)) {
    failure = CommandReply::reject(missing_argument(operation, key).message);
    return std::nullopt;
  }
  try {
    // get<T> throws on a wrong type, e.g. "handler": "x" for an int, and the exception's text
    // becomes the argument error.
    return args.at(key).get<T>();
  } catch (const std::exception& e) {
    failure = CommandReply::reject(argument_error(operation, key, e.what()).message);
    return std::nullopt;
  }
}

// A JSON string with no escape in it (as a picture's data URL is) needs no parsing: its value is
// the text between the quotes.
bool is_plain_json_string(std::string_view json) {
  // A backslash anywhere, even in an escaped quote, makes it not plain; "\"\"" counts as plain
  // with an empty value.
  return json.size() >= 2 && json.front() == '"' && json.back() == '"' &&
         json.find('\\') == std::string_view::npos;
}

}  // namespace

Bridge::Bridge(BridgeContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)), calls_(context_.calls, context_.window_thread, context_.window) {}

Bridge::~Bridge() { shut_down(); }

bool Bridge::called_from_own_page() const { return is_app_origin(context_.page.url()); }

void Bridge::invoke(int call_id, const QString& name, const QString& args_json) {
  // The channel is only for the launcher's own page; anything else gets no answer at all.
  if (!called_from_own_page()) return;
  // The call keeps the generation it was made in, which settle compares against.
  Call call{page_generation_, call_id, name.toStdString(), args_json.toStdString()};
  if (webui::is_shell_operation(call.name)) {
    settle(call, run_shell_operation(call));
    return;
  }
  // Captures this and a copy of the call; a reply that arrives after a new document is discarded
  // by settle.
  calls_.call(call.name, call.args_json, [this, call](CommandReply reply) { settle(call, std::move(reply)); });
}

void Bridge::settle(const Call& call, CommandReply reply) {
  // E.g. a call made in generation 0 whose reply comes after forget_page moved to 1 is dropped and
  // the page never hears of it.
  if (call.page_generation != page_generation_) return;
  if (reply.json.size() >= kFetchedReplyBytes) {
    // Decided before the move, since park takes the text; ok is still read afterwards, as only
    // json moves.
    const bool plain = is_plain_json_string(reply.json);
    const std::string key = context_.replies.park(std::move(reply.json));
    Q_EMIT settledParked(call.id, reply.ok, QString::fromStdString(key), plain);
    return;
  }
  Q_EMIT settled(call.id, reply.ok, QString::fromStdString(reply.json));
}

bool Bridge::close_requested() { return calls_.close_requested(); }

void Bridge::shut_down() { calls_.shut_down(); }

CommandReply Bridge::run_shell_operation(const Call& call) {
  // Permission is checked by window label and operation name before either operation runs.
  if (auto allowed = context_.permissions.authorize(context_.window_label, call.name); !allowed) {
    return CommandReply::reject(allowed.message());
  }
  if (call.name == webui::kEventListen) return listen(call.args_json);
  if (call.name == webui::kEventUnlisten) return unlisten(call.args_json);
  return CommandReply::reject(command_not_found(call.name));
}

CommandReply Bridge::listen(const std::string& args_json) {
  const char* op = "plugin:event|listen";
  // Parsed without exceptions; argument() turns a failed parse into a missing-argument reply.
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
  // An id already subscribed is moved to the new event; the reply returns the id, which unlisten
  // takes back as eventId.
  subscriptions_[*handler] = *event;
  return CommandReply::value(std::to_string(*handler));
}

CommandReply Bridge::unlisten(const std::string& args_json) {
  const char* op = "plugin:event|unlisten";
  json args = json::parse(args_json, nullptr, false);
  CommandReply failure;
  auto id = argument<int>(args, "eventId", op, failure);
  if (!id) return failure;
  // Erasing an unknown id is no error.
  subscriptions_.erase(*id);
  return CommandReply::null();
}

void Bridge::deliver_event(const std::string& name, const std::string& payload_json) {
  const QString event = QString::fromStdString(name);
  const QString payload = QString::fromStdString(payload_json);
  // Several listeners on one name each get a signal, in ascending id order.
  for (const auto& [listener, subscribed] : subscriptions_) {
    if (subscribed == name) Q_EMIT eventRaised(listener, event, payload);
  }
}

void Bridge::forget_page() {
  ++page_generation_;
  subscriptions_.clear();
  context_.replies.drop_all();
}

// From any other page the request is silently ignored, as is toggleMaximize's.
void Bridge::startDrag() {
  if (called_from_own_page()) context_.frame.start_move();
}

void Bridge::toggleMaximize() {
  if (called_from_own_page()) context_.frame.toggle_maximized();
}

}  // namespace kv::platform::qt
