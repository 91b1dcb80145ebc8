// The floor of the start-up benchmark: a bare web view window of the launcher's size loading a
// nearly empty page from the launcher's own scheme. Nothing of the launcher runs before or inside it.
#include <QApplication>
#include <QBuffer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include "platform/qt/app_scheme.hpp"

namespace {

// One character of text, so that the engine reports a first contentful paint as it does for
// the launcher's page.
constexpr char kPage[] =
    "<!doctype html><html><head><meta charset=\"UTF-8\"><title>bare</title></head>"
    "<body style=\"margin:0;background:#0a0c0f;color:#e8eaed\">.</body></html>";

class EmptyPageHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    auto* body = new QBuffer(job);
    body->setData(kPage);
    job->reply("text/html", body);
  }
};

}  // namespace

int main(int argc, char** argv) {
  namespace qt = kv::platform::qt;
  qt::register_url_schemes();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineProfile profile(QStringLiteral("main"));
  profile.installUrlSchemeHandler(qt::kAppScheme, new EmptyPageHandler(&profile));
  QWebEngineView view;
  view.setWindowFlag(Qt::FramelessWindowHint);
  auto* page = new QWebEnginePage(&profile, &view);
  page->setBackgroundColor(QColor(0x0a, 0x0c, 0x0f));
  view.setPage(page);
  view.resize(1160, 720);
  page->load(qt::app_url("/index.html"));
  view.show();
  return app.exec();
}
