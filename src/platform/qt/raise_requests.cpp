/*
 * The notifier is parented to the window, so watching stops when the window is destroyed; each
 * readable event answers with whether bring_to_front succeeded.
 */
#include "platform/qt/raise_requests.hpp"

#include <QSocketNotifier>

namespace kv::platform::qt {

void answer_raise_requests(RaiseRequests& requests, MainWindow& window) {
  auto* notifier = new QSocketNotifier(requests.descriptor(), QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window,
                   [&requests, &window] { requests.answer([&window] { return window.bring_to_front(); }); });
}

}  // namespace kv::platform::qt
