#pragma once
// The end signals (SIGTERM, SIGINT, SIGHUP) as the window's thread sees them: each closes the
// window as the system's close does. Where the close is refused (a game runs) the launcher ends
// all the same and the game, which is the player's, keeps running.
#include <QObject>
#include <QWidget>

class QSocketNotifier;

namespace kv::platform::qt {

class EndSignalWatch : public QObject {
 public:
  // Construct on the window's thread, once the window exists. Without the signal pipe the
  // signals keep their default action (the process ends at once).
  explicit EndSignalWatch(QWidget& window);

 private:
  void on_signal();

  QWidget& window_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kv::platform::qt
