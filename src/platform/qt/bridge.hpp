#pragma once
// The page's end of the command bridge, published on the web channel as "kelvaron".
// Calls run one at a time in arrival order on the main thread, even when a command opens a
// dialog and so runs a nested event loop; replies and events go back as signals.
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/command_reply.hpp"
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

using DispatchFn =
    std::function<std::optional<CommandReply>(const std::string& name, const std::string& args_json, WindowControl& window)>;

struct BridgeContext {
  QWebEnginePage& page;
  std::string window_label;
  const webui::PermissionSet& permissions;
  DispatchFn dispatch;
  WindowControl& window;
  WindowFrame& frame;
};

class Bridge : public QObject {
  Q_OBJECT

 public:
  explicit Bridge(BridgeContext context, QObject* parent = nullptr);

  // Hands an event to the page's subscriptions for it (main thread).
  void deliver_event(const std::string& name, const std::string& payload_json);
  // A new document replaces the page: its subscriptions and unanswered calls are gone.
  void forget_page();

 public Q_SLOTS:
  void invoke(int call_id, const QString& name, const QString& args_json);
  void startDrag();
  void toggleMaximize();

 Q_SIGNALS:
  void settled(int call_id, bool ok, const QString& value_json);
  void eventRaised(int listener_id, const QString& name, const QString& payload_json);

 private:
  struct Call {
    unsigned page_generation;
    int id;
    std::string name;
    std::string args_json;
  };

  bool called_from_own_page() const;
  CommandReply run(const Call& call);
  CommandReply run_shell_operation(const Call& call);
  CommandReply listen(const std::string& args_json);
  CommandReply unlisten(const std::string& args_json);

  BridgeContext context_;
  std::deque<Call> queue_;
  bool running_ = false;
  unsigned page_generation_ = 0;
  std::map<int, std::string> subscriptions_;  // listener id -> event name
};

}  // namespace kv::platform::qt
