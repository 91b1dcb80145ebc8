#pragma once
// The web page of the window: it stays on the launcher's own origin. Other navigations are
// refused; a clicked https link goes to the system browser instead.
#include <QWebEnginePage>

#include "platform/services.hpp"

namespace kv::platform::qt {

class LauncherPage : public QWebEnginePage {
  Q_OBJECT

 public:
  LauncherPage(QWebEngineProfile* profile, Opener& opener, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  Opener& opener_;
};

}  // namespace kv::platform::qt
