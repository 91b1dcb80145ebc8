#pragma once
// The shell's services for the commands: file dialogs, the system opener and the events
// that reach the page.
#include "platform/services.hpp"

class QWidget;

namespace kv::platform::qt {

class Bridge;
class WindowThread;

// The dialogs open on the window's thread, whichever thread asks; without it they count as cancelled.
class QtFileDialogs : public FileDialogs {
 public:
  explicit QtFileDialogs(WindowThread& thread) : thread_(thread) {}
  void set_parent(QWidget* parent) { parent_ = parent; }
  DialogAnswer open_file(const std::vector<FileFilter>& filters) override;
  DialogAnswer save_file(const std::vector<FileFilter>& filters, const std::string& default_name) override;

 private:
  WindowThread& thread_;
  QWidget* parent_ = nullptr;
};

// Hands URLs and folders to xdg-open as one argument each; no shell is involved.
class SystemOpener : public Opener {
 public:
  bool open(const std::string& target) override;
};

// Events may be emitted from any thread (the command thread, a launch worker); each is handed to
// the window's thread and delivered there before emit returns. Before a bridge is attached, and
// after it is gone, they are dropped.
class BridgeEventSink : public EventSink {
 public:
  explicit BridgeEventSink(WindowThread& thread) : thread_(thread) {}
  void attach(Bridge* bridge);  // window's thread
  void detach() { attach(nullptr); }
  bool emit(std::string_view name, const std::string& payload_json) override;

 private:
  WindowThread& thread_;
  Bridge* bridge_ = nullptr;  // read and changed on the window's thread only
};

// The Qt form of the dialogs' filters: "Name (*.a *.b);;Other (*.c)".
std::string dialog_filter_text(const std::vector<FileFilter>& filters);

}  // namespace kv::platform::qt
