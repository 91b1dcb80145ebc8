/*
 * Swaps the shell's file dialogs for ScriptedFileDialogs when KV_E2E_DIALOGS names a folder. It
 * does this by wrapping the hooks' setup so that setup receives the scripted dialogs in place of
 * the ones it is given. Each dialog first appends its request to "asked" and only then consumes
 * "answer".
 */
#include "scripted_dialogs.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

namespace kv::e2e {
namespace {

namespace fs = std::filesystem;
using platform::DialogAnswer;
using platform::FileFilter;

class ScriptedFileDialogs : public platform::FileDialogs {
 public:
  explicit ScriptedFileDialogs(fs::path folder) : folder_(std::move(folder)) {}

  DialogAnswer open_file(const std::vector<FileFilter>& filters) override {
    record("open", filters, nullptr);
    return take_answer();
  }

  DialogAnswer save_file(const std::vector<FileFilter>& filters, const std::string& default_name) override {
    record("save", filters, &default_name);
    return take_answer();
  }

 private:
  void record(const char* kind, const std::vector<FileFilter>& filters, const std::string* name) {
    nlohmann::json line = {{"dialog", kind}, {"filters", nlohmann::json::array()}};
    for (const auto& filter : filters) line["filters"].push_back({{"name", filter.name}, {"extensions", filter.extensions}});
    if (name) line["name"] = *name;
    // The file is reopened in append mode on each call and closed at the end of the statement, so
    // every dialog adds one flushed line.
    std::ofstream(folder_ / "asked", std::ios::app) << line.dump() << '\n';
  }

  DialogAnswer take_answer() {
    const fs::path file = folder_ / "answer";
    std::ifstream in(file);
    if (!in) return {DialogAnswer::Kind::cancelled, {}};
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::error_code ignored;
    // The answer is removed once read, so it serves a single dialog; the next dialog without a new
    // file is cancelled.
    fs::remove(file, ignored);
    std::string answer = text.str();
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    if (answer.empty() || answer == "cancel") return {DialogAnswer::Kind::cancelled, {}};
    if (answer == "remote") return {DialogAnswer::Kind::not_a_local_file, {}};
    return {DialogAnswer::Kind::chosen, fs::path(answer)};
  }

  fs::path folder_;
};

}  // namespace

platform::ShellHooks with_scripted_dialogs(platform::ShellHooks hooks) {
  const char* folder = std::getenv("KV_E2E_DIALOGS");
  if (!folder || !*folder) return hooks;
  auto dialogs = std::make_shared<ScriptedFileDialogs>(folder);
  // The lambda ignores the dialogs passed in and hands setup the scripted ones; capturing the
  // shared_ptr keeps them alive as long as the hook, and an empty setup makes the hook do nothing.
  hooks.setup = [setup = std::move(hooks.setup), dialogs](platform::EventSink& events, platform::FileDialogs&,
                                                          platform::Opener& opener) {
    if (setup) setup(events, *dialogs, opener);
  };
  return hooks;
}

}  // namespace kv::e2e
