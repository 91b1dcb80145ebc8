#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

#include "platform/linux/web_engine_flags.hpp"
#include "platform/qt/app_scheme.hpp"
#include "platform/qt/bridge.hpp"
#include "platform/qt/desktop_services.hpp"
#include "platform/qt/end_signal_watch.hpp"
#include "platform/qt/gl_renderer.hpp"
#include "platform/qt/launcher_page.hpp"
#include "platform/qt/main_window.hpp"
#include "platform/qt/raise_requests.hpp"
#include "platform/qt/shell_api_js.hpp"
#include "platform/qt/software_presentation.hpp"
#include "platform/qt/window_thread.hpp"
#include "platform/shell.hpp"
#include "webui/app_config.hpp"

namespace kv::platform {
namespace {

QIcon icon_from_ico(std::span<const unsigned char> ico) {
  QByteArray data(reinterpret_cast<const char*>(ico.data()), static_cast<qsizetype>(ico.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  for (int i = 0; i < reader.imageCount(); ++i) {
    reader.jumpToImage(i);
    QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

// Qt's channel client and the launcher's script API, in one scope of their own.
std::optional<QWebEngineScript> shell_api_script() {
  QFile channel_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!channel_js.open(QIODevice::ReadOnly)) return std::nullopt;
  QWebEngineScript script;
  script.setName(QStringLiteral("kelvaron-shell-api"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(QStringLiteral("(function () {\n") + QString::fromUtf8(channel_js.readAll()) +
                       QStringLiteral("\n") + QString::fromUtf8(qt::kShellApiJs) + QStringLiteral("\n})();"));
  return script;
}

void apply_page_settings(QWebEnginePage& page, const webui::WindowSpec& spec) {
  QWebEngineSettings* s = page.settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, spec.javascript);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  page.setBackgroundColor(QColor(spec.background.red, spec.background.green, spec.background.blue,
                                 spec.background.alpha));
}

}  // namespace

int run_shell(int argc, char** argv, const webui::AppConfig& config, ShellHooks hooks,
              RaiseRequests* raise_requests) {
  qt::register_url_schemes();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  const bool quick_shaders = begin_quick_shader_compiles();
  int qt_argc = argc;  // QApplication keeps a reference to it
  QApplication app(qt_argc, argv);
  // The driver is loaded now, and the web engine reads its switches once its first profile is
  // made (below). A machine with a GPU driver keeps Chromium's own choice.
  const bool software_gl = is_software_gl_renderer(qt::gl_renderer_name());
  if (software_gl) require_chromium_flags(kSoftwareGlChromiumFlags);
  end_quick_shader_compiles(quick_shaders);
  app.setApplicationName(QString::fromStdString(config.identifier));
  app.setApplicationDisplayName(QString::fromStdString(config.package.product_name));
  app.setApplicationVersion(QString::fromStdString(config.package.version));
  app.setWindowIcon(icon_from_ico(config.icon_ico));

  auto script = shell_api_script();
  if (!script) {
    std::fprintf(stderr, "error while running the application: Qt's web channel script is missing\n");
    return 101;
  }

  // Launch workers may still emit after the event loop has ended, so the sink and the window
  // thread it hands events to are never freed; once stopped, it refuses them.
  auto* window_thread = new qt::WindowThread;
  auto* events = new qt::BridgeEventSink(*window_thread);
  // The services, in their order of registration, then the setup hook. A command abandoned at
  // close may still reach them, so they are never freed either.
  auto* opener = new qt::SystemOpener;
  auto* dialogs = new qt::QtFileDialogs(*window_thread);
  if (hooks.setup) hooks.setup(*events, *dialogs, *opener);

  qt::return_large_blocks_at_once();
  qt::ParkedReplies replies;  // outlives the profile that serves them and the bridge that parks them
  QWebEngineProfile profile(QStringLiteral("main"));
  profile.installUrlSchemeHandler(qt::kAppScheme, new qt::AppSchemeHandler(config, replies, &profile));
  if (config.local_files.enabled) {
    profile.installUrlSchemeHandler(qt::kAssetScheme, new qt::AssetSchemeHandler(config, &profile));
  }

  if (software_gl) qt::present_views_in_software();  // the profile above has settled the engine's GL

  qt::Bridge* bridge = nullptr;
  qt::MainWindow window(config.window, [&bridge] { return bridge && bridge->close_requested(); });
  auto* page = new qt::LauncherPage(&profile, *opener, &window.view());
  apply_page_settings(*page, config.window);
  page->scripts().insert(*script);
  window.view().setPage(page);

  bridge = new qt::Bridge({*page, config.window.label, config.permissions,
                           {hooks.dispatch, hooks.is_window_command, hooks.allow_close}, window, window,
                           *window_thread, replies},
                          page);
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("kelvaron"), bridge);
  page->setWebChannel(channel, QWebEngineScript::MainWorld);
  QObject::connect(page, &QWebEnginePage::loadStarted, bridge, &qt::Bridge::forget_page);

  dialogs->set_parent(&window);
  events->attach(bridge);
  const qt::EndSignalWatch end_signals(window);
  page->load(qt::app_url(config.window.start_page));
  window.show_centered();
  if (raise_requests) qt::answer_raise_requests(*raise_requests, window);
  const int code = app.exec();
  bridge->shut_down();
  events->detach();
  return code;
}

}  // namespace kv::platform
