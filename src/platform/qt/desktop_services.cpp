#include "platform/qt/desktop_services.hpp"

#include <QDir>
#include <QFileDialog>
#include <QMetaObject>
#include <QProcess>
#include <QUrl>

#include "platform/qt/bridge.hpp"

namespace kv::platform::qt {
namespace {

DialogAnswer answer_for(const QUrl& url) {
  if (url.isEmpty()) return {DialogAnswer::Kind::cancelled, {}};
  if (!url.isLocalFile()) return {DialogAnswer::Kind::not_a_local_file, {}};
  return {DialogAnswer::Kind::chosen, fs::path(url.toLocalFile().toStdString())};
}

}  // namespace

std::string dialog_filter_text(const std::vector<FileFilter>& filters) {
  std::string text;
  for (const auto& filter : filters) {
    if (!text.empty()) text += ";;";
    text += filter.name + " (";
    for (size_t i = 0; i < filter.extensions.size(); ++i) {
      text += (i ? " *." : "*.") + filter.extensions[i];
    }
    text += filter.extensions.empty() ? "*)" : ")";  // no extension: any file
  }
  return text;
}

DialogAnswer QtFileDialogs::open_file(const std::vector<FileFilter>& filters) {
  return answer_for(QFileDialog::getOpenFileUrl(parent_, QString(), QUrl(),
                                                QString::fromStdString(dialog_filter_text(filters))));
}

DialogAnswer QtFileDialogs::save_file(const std::vector<FileFilter>& filters, const std::string& default_name) {
  const QUrl suggested = QUrl::fromLocalFile(QDir::home().filePath(QString::fromStdString(default_name)));
  return answer_for(QFileDialog::getSaveFileUrl(parent_, QString(), suggested,
                                                QString::fromStdString(dialog_filter_text(filters))));
}

bool SystemOpener::open(const std::string& target) {
  // xdg-open would read a leading dash as an option of its own.
  if (target.empty() || target.front() == '-') return false;
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(target)});
}

void BridgeEventSink::attach(Bridge* bridge) {
  std::lock_guard lock(mutex_);
  bridge_ = bridge;
}

bool BridgeEventSink::emit(std::string_view name, const std::string& payload_json) {
  std::lock_guard lock(mutex_);
  if (!bridge_) return false;
  Bridge* bridge = bridge_;
  // Queued to the bridge's thread; Qt drops the call if the bridge is destroyed first.
  return QMetaObject::invokeMethod(
      bridge, [bridge, event = std::string(name), payload = payload_json] { bridge->deliver_event(event, payload); },
      Qt::QueuedConnection);
}

}  // namespace kv::platform::qt
