/*
 * Qt implementations of the file dialogs, the system opener and the event sink. The dialogs and
 * event delivery run on the window's thread through WindowThread::run; when that yields no value,
 * the window's thread takes no more work and a default answer, or false, comes back.
 */
#include "platform/qt/desktop_services.hpp"

#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QUrl>

#include "platform/qt/bridge.hpp"
#include "platform/qt/window_thread.hpp"

namespace kv::platform::qt {
namespace {

// An empty URL is a cancel; a chosen URL that is not a local file gets its own kind rather than a
// path.
DialogAnswer answer_for(const QUrl& url) {
  if (url.isEmpty()) return {DialogAnswer::Kind::cancelled, {}};
  if (!url.isLocalFile()) return {DialogAnswer::Kind::not_a_local_file, {}};
  return {DialogAnswer::Kind::chosen, fs::path(url.toLocalFile().toStdString())};
}

}  // namespace

// E.g. {"Images", {"png", "jpg"}} then {"All", {}} gives "Images (*.png *.jpg);;All (*)".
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
  return thread_
      .run([&] {
        return answer_for(QFileDialog::getOpenFileUrl(parent_, QString(), QUrl(),
                                                      QString::fromStdString(dialog_filter_text(filters))));
      })
      .value_or(DialogAnswer{});
}

DialogAnswer QtFileDialogs::save_file(const std::vector<FileFilter>& filters, const std::string& default_name) {
  return thread_
      .run([&] {
        // The suggested name is placed in the home directory.
        const QUrl suggested = QUrl::fromLocalFile(QDir::home().filePath(QString::fromStdString(default_name)));
        return answer_for(QFileDialog::getSaveFileUrl(parent_, QString(), suggested,
                                                      QString::fromStdString(dialog_filter_text(filters))));
      })
      .value_or(DialogAnswer{});
}

bool SystemOpener::open(const std::string& target) {
  // xdg-open would read a leading dash as an option of its own.
  if (target.empty() || target.front() == '-') return false;
  // True means only that xdg-open started, not that it opened the target.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(target)});
}

void BridgeEventSink::attach(Bridge* bridge) { bridge_ = bridge; }

// False when no bridge is attached yet or the window's thread takes no more work.
bool BridgeEventSink::emit(std::string_view name, const std::string& payload_json) {
  return thread_
      .run([&] {
        if (!bridge_) return false;
        bridge_->deliver_event(std::string(name), payload_json);
        return true;
      })
      .value_or(false);
}

}  // namespace kv::platform::qt
