#include "platform/qt/end_signal_watch.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#include "platform/linux/end_signals.hpp"

namespace kv::platform::qt {

EndSignalWatch::EndSignalWatch(QWidget& window) : window_(window) {
  auto fd = catch_end_signals();
  if (!fd) {
    std::fprintf(stderr, "end signals are not caught: %s\n", fd.message().c_str());
    return;
  }
  fd_ = *fd;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { on_signal(); });
}

void EndSignalWatch::on_signal() {
  if (!take_end_signals(fd_)) return;
  // The close rules decide as for the system's close: a preparation stops and its helpers end.
  // Refused, the window stays until the process ends below, and nothing new starts meanwhile
  // (a running game holds the only launch). Every event loop ends, a dialog's included.
  (void)window_.close();
  QCoreApplication::exit(0);
}

}  // namespace kv::platform::qt
