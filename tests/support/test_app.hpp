/*
 * Fakes for the platform services the App uses, each returning fixed values or recording what it
 * was asked, plus TestApp, which puts them and a temporary folder behind one App. Tests set public
 * fields (clock time, environment values, dialog answers, window state) before or between
 * commands. Afterwards they read the recorded events, opened targets, dialog requests and exit
 * codes. Helpers swap in a CDN endpoint and render command replies as text for comparison.
 */
#pragma once
// Fake platform services and an App built on them, in a temporary folder.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "core/app.hpp"
#include "platform/linux/linux_services.hpp"
#include "support/temp_dir.hpp"

namespace kv::test {

class FakeFolders final : public platform::Folders {
 public:
  explicit FakeFolders(const std::filesystem::path& root) : root_(root) {}
  // Every folder is a fixed child of root; only the private temporary folder is passed to
  // ensure_private_dir, on each call.
  Result<std::filesystem::path> app_data_dir() const override { return root_ / "data"; }
  Result<std::filesystem::path> resource_dir() const override { return root_ / "resources"; }
  Result<std::filesystem::path> executable_path() const override { return root_ / "bin" / "kelvaron-launcher"; }
  Result<std::filesystem::path> private_temp_dir() const override {
    return platform::ensure_private_dir(root_ / "private-tmp");
  }

 private:
  std::filesystem::path root_;
};

class FixedClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return time; }
  // Starts at a fixed instant given in milliseconds since the epoch; tests move time by assigning
  // to it, and now() returns it unchanged.
  std::chrono::system_clock::time_point time{std::chrono::milliseconds(1700000000123)};
};

class FakeEnvironment final : public platform::Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> values;
};

struct RecordedEvent {
  std::string name;
  std::string payload;
};

class RecordingEvents final : public platform::EventSink {
 public:
  bool emit(std::string_view name, const std::string& payload) override {
    // The mutex covers both emit and events(); events() hands out a copy taken under the lock, so
    // a reader never sees the vector mid-append.
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), payload});
    return true;
  }
  std::vector<RecordedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<RecordedEvent> named(std::string_view name);

 private:
  std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

// Answers file dialogs from a script; records what was asked.
class ScriptedDialogs final : public platform::FileDialogs {
 public:
  platform::DialogAnswer open_file(const std::vector<platform::FileFilter>& filters) override {
    asked.push_back({"open", filters, ""});
    return next();
  }
  platform::DialogAnswer save_file(const std::vector<platform::FileFilter>& filters,
                                   const std::string& default_name) override {
    asked.push_back({"save", filters, default_name});
    return next();
  }
  void answer_path(const std::filesystem::path& path) {
    answers.push_back({platform::DialogAnswer::Kind::chosen, path});
  }
  void answer_cancel() { answers.push_back({platform::DialogAnswer::Kind::cancelled, {}}); }
  void answer_not_local() { answers.push_back({platform::DialogAnswer::Kind::not_a_local_file, {}}); }

  struct Asked {
    std::string kind;
    std::vector<platform::FileFilter> filters;
    std::string default_name;
  };
  std::vector<Asked> asked;
  std::vector<platform::DialogAnswer> answers;

 private:
  // Answers are used in the order they were queued; once none remain, a default-constructed
  // DialogAnswer is returned.
  platform::DialogAnswer next() {
    if (answers.empty()) return {};
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

class RecordingOpener final : public platform::Opener {
 public:
  bool open(const std::string& target) override {
    opened.push_back(target);
    return true;
  }
  std::vector<std::string> opened;
};

class FakeWindow final : public platform::WindowControl {
 public:
  // The assignment in the return both marks the window and reports success with the assigned true.
  bool minimize() override { return minimized = true; }
  std::optional<bool> is_maximized() override {
    // Setting answers to false makes the window report its state as unknown.
    if (!answers) return std::nullopt;
    return maximized;
  }
  bool maximize() override { return maximized = true; }
  bool restore() override {
    maximized = false;
    return true;
  }
  bool request_close() override { return close_requested = true; }
  bool minimized = false;
  bool maximized = false;
  bool close_requested = false;
  bool answers = true;
};

// The built-in endpoints with the community CDN at `cdn_url` (a loopback fake).
inline Endpoints endpoints_with_cdn(std::string cdn_url) {
  Endpoints endpoints = Endpoints::built_in();
  endpoints.cdn = std::move(cdn_url);
  return endpoints;
}

// "ok <json>" or "rejected <json>", for comparing whole replies.
inline std::string reply_text(const std::optional<CommandReply>& reply) {
  // A missing command renders as "<not found>", which can never equal a real reply, since those
  // start with "ok " or "rejected ".
  if (!reply) return "<not found>";
  return (reply->ok ? "ok " : "rejected ") + reply->json;
}

// An App on fake services in a fresh temporary folder. The store is set up on first use.
class TestApp {
 public:
  // `keyring`, where given, keeps the protection key beside "protection.key".
  explicit TestApp(Endpoints endpoints = Endpoints::built_in(), std::unique_ptr<platform::KeyStore> keyring = nullptr);

  App& app() { return *app_; }
  App& ready();  // runs setup_app once
  const std::filesystem::path& root() const { return temp_.path(); }
  std::filesystem::path data_dir() const { return temp_.path() / "data"; }

  // Runs a command through the dispatcher as the page would.
  std::optional<CommandReply> call(const std::string& name, const std::string& args_json = "{}");

  FixedClock clock;
  FakeEnvironment environment;
  RecordingEvents events;
  ScriptedDialogs dialogs;
  RecordingOpener opener;
  FakeWindow window;
  // Codes passed to the App's exit hook, in call order.
  std::vector<int> exits;

 private:
  TempDir temp_;
  std::unique_ptr<FakeFolders> folders_;
  std::unique_ptr<platform::KeyProtection> protection_;
  // Declared after the fakes and the temporary folder, so it is destroyed first: before the
  // services it points to and before the folder is removed.
  std::unique_ptr<App> app_;
};

}  // namespace kv::test
