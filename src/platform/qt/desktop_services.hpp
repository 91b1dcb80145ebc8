#pragma once
// The shell's services for the commands: file dialogs, the system opener and the events
// that reach the page.
#include <mutex>

#include "platform/services.hpp"

class QWidget;

namespace kv::platform::qt {

class Bridge;

class QtFileDialogs : public FileDialogs {
 public:
  void set_parent(QWidget* parent) { parent_ = parent; }
  DialogAnswer open_file(const std::vector<FileFilter>& filters) override;
  DialogAnswer save_file(const std::vector<FileFilter>& filters, const std::string& default_name) override;

 private:
  QWidget* parent_ = nullptr;
};

// Hands URLs and folders to xdg-open as one argument each; no shell is involved.
class SystemOpener : public Opener {
 public:
  bool open(const std::string& target) override;
};

// Events may be emitted from any thread (the launch worker); they are delivered to the
// page on the main thread. Before a bridge is attached, and after it is gone, they are dropped.
class BridgeEventSink : public EventSink {
 public:
  void attach(Bridge* bridge);
  void detach() { attach(nullptr); }
  bool emit(std::string_view name, const std::string& payload_json) override;

 private:
  std::mutex mutex_;
  Bridge* bridge_ = nullptr;
};

// The Qt form of the dialogs' filters: "Name (*.a *.b);;Other (*.c)".
std::string dialog_filter_text(const std::vector<FileFilter>& filters);

}  // namespace kv::platform::qt
