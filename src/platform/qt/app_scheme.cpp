/*
 * Registers the launcher's two URL schemes and answers their requests. AppSchemeHandler answers
 * only GET requests whose URL has the page's own origin: a path under the parked-reply prefix
 * takes a reply out of ParkedReplies, and any other path is looked up as an embedded asset, with
 * HTML getting its page's content policy inserted. AssetSchemeHandler reads a local file resolved
 * within the configured scope, and only for requests the page itself started. Each reply hands the
 * job a device parented to it.
 */
#include "platform/qt/app_scheme.hpp"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <cstring>

#include "platform/qt/parked_replies.hpp"
#include "webui/app_config.hpp"
#include "webui/content_policy.hpp"
#include "webui/local_files.hpp"

namespace kv::platform::qt {
namespace {

void register_scheme(const char* name, QWebEngineUrlScheme::Flags flags) {
  QWebEngineUrlScheme scheme(name);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  scheme.setFlags(flags);
  QWebEngineUrlScheme::registerScheme(scheme);
}

// The buffer is a child of the job, so it goes when the job does.
void reply(QWebEngineUrlRequestJob* job, const QByteArray& mime_type, QByteArray body) {
  auto* buffer = new QBuffer(job);
  buffer->setData(std::move(body));
  job->reply(mime_type, buffer);
}

bool is_get(QWebEngineUrlRequestJob* job) { return job->requestMethod() == QByteArrayLiteral("GET"); }

}  // namespace

void register_url_schemes() {
  // Secure so that the page is a secure context. The page's scheme is not marked local: that
  // would give its document an opaque origin, which 'self' and the file protocol's check need.
  // The file protocol is local, so only a scheme allowed local access (the page's) may load it.
  register_scheme(kAppScheme, QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                                  QWebEngineUrlScheme::CorsEnabled);
  register_scheme(kAssetScheme, QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                                    QWebEngineUrlScheme::CorsEnabled);
}

QUrl app_url(const std::string& page_key) {
  QUrl url;
  url.setScheme(kAppScheme);
  url.setHost(kAppHost);
  url.setPath(QString::fromStdString(page_key));
  return url;
}

// The path is not compared, so every page URL of the origin passes; a port or user info, even on
// the right host, fails.
bool is_app_origin(const QUrl& url) {
  return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost) && url.port() == -1 &&
         url.userInfo().isEmpty();
}

AppSchemeHandler::AppSchemeHandler(const webui::AppConfig& config, ParkedReplies& replies, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), config_(config), replies_(replies) {}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // Refused before any lookup, so a foreign origin cannot even learn which paths exist.
  if (!is_get(job) || !is_app_origin(url)) return job->fail(QWebEngineUrlRequestJob::RequestDenied);
  if (const QString path = url.path(); path.startsWith(QLatin1String(kParkedReplyPath))) {
    return serve_parked_reply(job, path.mid(static_cast<qsizetype>(std::strlen(kParkedReplyPath))));
  }
  // Assets are found by the fully encoded path, so a key must be stored in that form, e.g.
  // "/a%20b.png" rather than "/a b.png".
  const std::string key = url.path(QUrl::FullyEncoded).toStdString();
  const webui::AssetEntry* entry = config_.assets.find(key);
  if (!entry) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
  auto content = config_.assets.content(key);
  // A known entry whose content cannot be had fails as a failure, not as not found.
  if (!content) return job->fail(QWebEngineUrlRequestJob::RequestFailed);
  std::string body = std::move(*content);
  // Only HTML gets the policy meta, chosen per page key.
  if (entry->mime_type == "text/html") body = webui::insert_policy_meta(body, config_.policy_for_page(key));
  reply(job, QByteArray(entry->mime_type.data(), static_cast<qsizetype>(entry->mime_type.size())),
        QByteArray::fromStdString(body));
}

void AppSchemeHandler::serve_parked_reply(QWebEngineUrlRequestJob* job, const QString& key) {
  // Only the page itself reads its replies.
  if (!is_app_origin(job->initiator())) return job->fail(QWebEngineUrlRequestJob::RequestDenied);
  auto json = replies_.take(key.toStdString());
  // A key ParkedReplies does not hold, for instance after Bridge::forget_page dropped them all,
  // answers not found.
  if (!json) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
  job->reply(QByteArrayLiteral("application/json"), new OwnedTextDevice(std::move(*json), job));
}

AssetSchemeHandler::AssetSchemeHandler(const webui::AppConfig& config, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), config_(config) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // Only the launcher's page may read local files.
  if (!is_get(job) || url.host() != QLatin1String(kAssetHost) || !is_app_origin(job->initiator())) {
    return job->fail(QWebEngineUrlRequestJob::RequestDenied);
  }
  std::string encoded = url.path(QUrl::FullyEncoded).toStdString();
  // What follows the slash is handed, still encoded, to resolve_local_file together with the
  // configured scope.
  if (encoded.starts_with('/')) encoded.erase(0, 1);
  auto file = webui::resolve_local_file(encoded, config_.local_files.scope);
  if (!file) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
  QFile in(QString::fromStdString(file->path.string()));
  // A file that resolves but cannot be opened reads as not found, the same as one outside the
  // scope.
  if (!in.open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
  reply(job, QByteArray::fromStdString(file->mime_type), in.readAll());
}

}  // namespace kv::platform::qt
