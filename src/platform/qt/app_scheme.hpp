#pragma once
// The launcher's own URL schemes: "kelvaron://app/" serves the embedded page, and
// "asset://localhost/<encoded path>" the local pictures the page shows. The page's scheme also
// hands out the large command replies parked for it (see ParkedReplies).
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace kv::webui {
struct AppConfig;
}

namespace kv::platform::qt {

inline constexpr char kAppScheme[] = "kelvaron";
inline constexpr char kAppHost[] = "app";
inline constexpr char kAssetScheme[] = "asset";
inline constexpr char kAssetHost[] = "localhost";

// Must run before the application object exists.
void register_url_schemes();

// kelvaron://app followed by the page key.
QUrl app_url(const std::string& page_key);
bool is_app_origin(const QUrl& url);

class ParkedReplies;

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  AppSchemeHandler(const webui::AppConfig& config, ParkedReplies& replies, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  void serve_parked_reply(QWebEngineUrlRequestJob* job, const QString& key);

  const webui::AppConfig& config_;
  ParkedReplies& replies_;
};

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  AssetSchemeHandler(const webui::AppConfig& config, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const webui::AppConfig& config_;
};

}  // namespace kv::platform::qt
