#pragma once
// The page's end of the command bridge, published on the web channel as "kelvaron".
// Calls arrive on the window's thread. The window's own commands and the shell's operations are
// answered there at once; the other commands run one at a time, in arrival order, on the
// bridge's command thread (see CallRouter). Replies and events go back as signals from the
// window's thread; a large reply is parked and only its key goes back, for the page to fetch
// (see ParkedReplies). A close request is decided at once, whatever command runs.
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/command_reply.hpp"
#include "platform/qt/call_router.hpp"
#include "platform/qt/parked_replies.hpp"
#include "platform/qt/window_thread.hpp"
#include "platform/services.hpp"
#include "webui/permissions.hpp"

class QWebEnginePage;

namespace kv::platform::qt {

// Moves and resizes the frameless window on the page's behalf.
class WindowFrame {
 public:
  virtual ~WindowFrame() = default;
  virtual void start_move() = 0;
  virtual void toggle_maximized() = 0;
};

struct BridgeContext {
  QWebEnginePage& page;
  std::string window_label;
  const webui::PermissionSet& permissions;
  CallHooks calls;
  WindowControl& window;  // used on the window's thread only
  WindowFrame& frame;
  WindowThread& window_thread;
  ParkedReplies& replies;  // the large replies, served to the page by the app scheme
};

class Bridge : public QObject {
  Q_OBJECT

 public:
  explicit Bridge(BridgeContext context, QObject* parent = nullptr);
  ~Bridge() override;

  // The rest are for the window's thread.

  // Hands an event to the page's subscriptions for it.
  void deliver_event(const std::string& name, const std::string& payload_json);
  // A new document replaces the page: its subscriptions and unanswered calls are gone.
  void forget_page();
  // Asked by the window on each close request: true lets the close go on (CallRouter).
  bool close_requested();
  // Once the event loop has ended: nothing more reaches the window's thread, and the command
  // still running (if any) is abandoned (CallRouter).
  void shut_down();

 public Q_SLOTS:
  void invoke(int call_id, const QString& name, const QString& args_json);
  void startDrag();
  void toggleMaximize();

 Q_SIGNALS:
  void settled(int call_id, bool ok, const QString& value_json);
  // The reply's JSON text waits at the app scheme's parked-reply path followed by `key`. `plain`:
  // it is a JSON string without escapes, whose value is the text between its quotes.
  void settledParked(int call_id, bool ok, const QString& key, bool plain);
  void eventRaised(int listener_id, const QString& name, const QString& payload_json);

 private:
  struct Call {
    unsigned page_generation;
    int id;
    std::string name;
    std::string args_json;
  };

  bool called_from_own_page() const;
  void settle(const Call& call, CommandReply reply);
  CommandReply run_shell_operation(const Call& call);
  CommandReply listen(const std::string& args_json);
  CommandReply unlisten(const std::string& args_json);

  BridgeContext context_;
  unsigned page_generation_ = 0;
  std::map<int, std::string> subscriptions_;  // listener id -> event name
  CallRouter calls_;  // last: shut down before the members above go
};

}  // namespace kv::platform::qt
