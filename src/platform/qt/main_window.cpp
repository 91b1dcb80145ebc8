/*
 * Runs a frameless top-level window that the web view fills, and lets it be moved and resized
 * without a title bar or frame. An application-wide event filter sees the mouse events of every
 * widget in the window. Near an edge it shows a resize cursor, and a left press there asks the
 * window manager to resize. Where the window manager cannot move or resize, a ManualDrag keeps the
 * press point and starting geometry, and each later move goes through follow until the button is
 * up. Closing first asks the allow_close callback.
 */
#include "platform/qt/main_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>

namespace kv::platform::qt {
namespace {

constexpr int kResizeBand = 6;  // pixels along each edge that resize instead of reaching the page

// Both axes set means a corner: top-left and bottom-right take the FDiag cursor, the other two
// corners BDiag. For example, Bottom|Left finds no TopEdge and no RightEdge, so it gets BDiag.
Qt::CursorShape cursor_for(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    const bool main_diagonal = (edges & Qt::TopEdge) ? bool(edges & Qt::LeftEdge) : bool(edges & Qt::RightEdge);
    return main_diagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

// The window's background is filled with the spec's colour, the same colour the page is given, so
// no other colour shows before the page draws.
MainWindow::MainWindow(const webui::WindowSpec& spec, std::function<bool()> allow_close)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      spec_(spec),
      allow_close_(std::move(allow_close)),
      view_(new QWebEngineView(this)) {
  setWindowTitle(QString::fromStdString(spec.title));
  setMinimumSize(spec.min_width, spec.min_height);
  resize(spec.width, spec.height);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(spec.background.red, spec.background.green, spec.background.blue,
                                            spec.background.alpha));
  setPalette(palette);
  setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  view_->setContextMenuPolicy(Qt::NoContextMenu);

  // The web view's own widgets take the mouse, so the edges are watched application-wide.
  qApp->installEventFilter(this);
}

void MainWindow::show_centered() {
  // Centres on the primary screen's free area. With 1920x1040 available the centre is (960,520),
  // and an 800x600 window's rect centre is (399,299), so it moves to (561,221). With no primary
  // screen, Qt places the window.
  resize(spec_.width, spec_.height);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  if (spec_.focused) {
    raise();
    activateWindow();
  }
}

bool MainWindow::bring_to_front() {
  if (!isVisible()) return false;
  // Clears only the minimized bit and adds active, so a maximized or full-screen state is kept.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  raise();
  activateWindow();
  return true;
}

bool MainWindow::minimize() {
  showMinimized();
  return true;
}

std::optional<bool> MainWindow::is_maximized() { return isMaximized(); }

bool MainWindow::maximize() {
  showMaximized();
  return true;
}

bool MainWindow::restore() {
  showNormal();
  return true;
}

// close() runs closeEvent first, so the result is false when allow_close refuses.
bool MainWindow::request_close() { return close(); }

void MainWindow::toggle_maximized() {
  if (isMaximized()) {
    showNormal();
  } else {
    showMaximized();
  }
}

void MainWindow::start_move() {
  // The page asks after the press; a button already released means the gesture is over.
  if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
  // Once the window manager has taken the move, nothing else is needed; a maximized or full-screen
  // window is not moved by hand.
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  if (isMaximized() || isFullScreen()) return;
  // The page saw this press, so owns_release is false and the release is let through to the page
  // as well.
  manual_ = ManualDrag{{}, last_press_, geometry(), false};
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // With no callback, closing is always accepted.
  if (allow_close_ && !allow_close_()) {
    event->ignore();
    return;
  }
  event->accept();
}

// In an 800x600 window, point (2,597) lies within 6 pixels of the left and bottom edges, so it
// gives Left|Bottom. Point (100,100) gives no edges.
Qt::Edges MainWindow::resize_edges_at(QPointF global) const {
  if (isMaximized() || isFullScreen() || !spec_.resizable) return {};
  const QPoint p = mapFromGlobal(global.toPoint());
  if (!rect().contains(p)) return {};
  Qt::Edges edges;
  if (p.x() < kResizeBand) edges |= Qt::LeftEdge;
  if (p.x() >= width() - kResizeBand) edges |= Qt::RightEdge;
  if (p.y() < kResizeBand) edges |= Qt::TopEdge;
  if (p.y() >= height() - kResizeBand) edges |= Qt::BottomEdge;
  return edges;
}

// The override cursor is pushed once and then changed in place, so a single restore pops it;
// cursor_overridden_ records that a push is outstanding.
void MainWindow::show_resize_cursor(Qt::Edges edges) {
  if (edges && !cursor_overridden_) {
    QGuiApplication::setOverrideCursor(QCursor(cursor_for(edges)));
    cursor_overridden_ = true;
  } else if (edges) {
    QGuiApplication::changeOverrideCursor(QCursor(cursor_for(edges)));
  } else if (cursor_overridden_) {
    QGuiApplication::restoreOverrideCursor();
    cursor_overridden_ = false;
  }
}

void MainWindow::follow(const ManualDrag& drag, QPointF global) {
  const QPoint delta = (global - drag.press).toPoint();
  if (!drag.edges) {
    move(drag.start.topLeft() + delta);
    return;
  }
  QRect g = drag.start;
  const int min_w = minimumWidth();
  const int min_h = minimumHeight();
  // Each dragged edge follows the pointer but is clamped to keep the minimum size. With start left
  // 100, right 899 and minimum width 400, dragging left by +600 gives min(700, 500)=500, which
  // leaves a width of 400.
  if (drag.edges & Qt::LeftEdge) g.setLeft(std::min(drag.start.left() + delta.x(), drag.start.right() - min_w + 1));
  if (drag.edges & Qt::RightEdge) g.setRight(std::max(drag.start.right() + delta.x(), drag.start.left() + min_w - 1));
  if (drag.edges & Qt::TopEdge) g.setTop(std::min(drag.start.top() + delta.y(), drag.start.bottom() - min_h + 1));
  if (drag.edges & Qt::BottomEdge) g.setBottom(std::max(drag.start.bottom() + delta.y(), drag.start.top() + min_h - 1));
  setGeometry(g);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Returning true swallows the event before the page or its widgets see it.
  if (!widget || widget->window() != this) return false;
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      return on_mouse(event);
    case QEvent::Leave:
      if (widget == this) show_resize_cursor({});
      return false;
    default:
      return false;
  }
}

bool MainWindow::on_mouse(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF global = mouse->globalPosition();
  // During a manual drag every mouse event is swallowed. The drag ends at a release, or at any
  // event that arrives without the left button held, since the window may have missed the release.
  if (manual_) {
    if (event->type() == QEvent::MouseButtonRelease || !(mouse->buttons() & Qt::LeftButton)) {
      const bool owned = manual_->owns_release;
      follow(*manual_, global);
      manual_.reset();
      // Only a release whose press the window swallowed is swallowed too, so the page always gets
      // the release of a press it saw.
      return owned && event->type() == QEvent::MouseButtonRelease;
    }
    if (event->type() == QEvent::MouseMove) follow(*manual_, global);
    return true;
  }
  // Kept for start_move, which the page calls only after it has handled the press.
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) last_press_ = global;
  const Qt::Edges edges = resize_edges_at(global);
  // Hovering with no button held only updates the cursor, and the event still reaches the page.
  if (event->type() == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) {
    show_resize_cursor(edges);
    return false;
  }
  if (event->type() != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || !edges) return false;
  // When the window manager cannot resize, the window does it itself; it swallowed the press, so
  // it owns the release too.
  if (!(windowHandle() && windowHandle()->startSystemResize(edges))) {
    manual_ = ManualDrag{edges, global, geometry(), true};
  }
  return true;
}

}  // namespace kv::platform::qt
