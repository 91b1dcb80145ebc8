/*
 * Only app-origin navigations load; a valid https link the user clicks goes fully encoded to the
 * opener, and every other request is refused.
 */
#include "platform/qt/launcher_page.hpp"

#include "platform/qt/app_scheme.hpp"

namespace kv::platform::qt {

LauncherPage::LauncherPage(QWebEngineProfile* profile, Opener& opener, QObject* parent)
    : QWebEnginePage(profile, parent), opener_(opener) {}

bool LauncherPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool) {
  if (is_app_origin(url)) return true;
  if (type == NavigationTypeLinkClicked && url.scheme() == QLatin1String("https") && url.isValid()) {
    opener_.open(url.toString(QUrl::FullyEncoded).toStdString());
  }
  return false;
}

// A null page refuses every new window or tab the page asks for.
QWebEnginePage* LauncherPage::createWindow(WebWindowType) { return nullptr; }

}  // namespace kv::platform::qt
