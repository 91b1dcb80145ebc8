#pragma once
// The frameless window "main": the web view fills it, the page draws the title bar. The
// window is moved from the page's drag region and resized from a thin band along its edges;
// the window manager does both when it can, the window itself otherwise.
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/qt/bridge.hpp"
#include "platform/services.hpp"
#include "webui/app_config.hpp"

class QWebEngineView;

namespace kv::platform::qt {

class MainWindow : public QWidget, public WindowControl, public WindowFrame {
  Q_OBJECT

 public:
  MainWindow(const webui::WindowSpec& spec, std::function<bool()> allow_close);

  QWebEngineView& view() { return *view_; }
  void show_centered();
  // Shows the window again where it was, above the others and active; false once it has closed.
  bool bring_to_front();

  bool minimize() override;
  std::optional<bool> is_maximized() override;
  bool maximize() override;
  bool restore() override;
  bool request_close() override;

  void start_move() override;
  void toggle_maximized() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A move or resize that the window carries out itself (no window manager to do it).
  struct ManualDrag {
    Qt::Edges edges;  // none: a move
    QPointF press;    // global position of the press
    QRect start;
    bool owns_release;  // the press never reached the page
  };

  Qt::Edges resize_edges_at(QPointF global) const;
  void show_resize_cursor(Qt::Edges edges);
  void follow(const ManualDrag& drag, QPointF global);
  bool on_mouse(QEvent* event);

  const webui::WindowSpec spec_;
  std::function<bool()> allow_close_;
  QWebEngineView* view_;
  std::optional<ManualDrag> manual_;
  QPointF last_press_;  // where the left button last went down, for a move the page asks for later
  bool cursor_overridden_ = false;
};

}  // namespace kv::platform::qt
