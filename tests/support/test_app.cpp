/*
 * Wires the App to the fakes held by TestApp and runs commands through the dispatcher.
 */
#include "support/test_app.hpp"

#include "core/store_file.hpp"

namespace kv::test {

std::vector<RecordedEvent> RecordingEvents::named(std::string_view name) {
  std::vector<RecordedEvent> out;
  for (auto& e : events())
    if (e.name == name) out.push_back(e);
  return out;
}

TestApp::TestApp(Endpoints endpoints, std::unique_ptr<platform::KeyStore> keyring) {
  folders_ = std::make_unique<FakeFolders>(temp_.path());
  // The key file lies under data, the same folder FakeFolders reports as app data.
  protection_ = std::make_unique<platform::KeyProtection>(temp_.path() / "data" / "protection.key", std::move(keyring));
  Services services;
  services.folders = folders_.get();
  services.clock = &clock;
  services.environment = &environment;
  services.protection = protection_.get();
  services.dialogs = &dialogs;
  services.opener = &opener;
  services.events = &events;
  // Exit requests are recorded in exits instead of ending the test process.
  services.exit_process = [this](int code) { exits.push_back(code); };
  app_ = std::make_unique<App>(std::move(services), std::move(endpoints));
}

App& TestApp::ready() {
  // setup_app runs only while the App has no state, so repeated ready() or call() calls set it up
  // once.
  if (!app_->has_state()) setup_app(*app_);
  return *app_;
}

std::optional<CommandReply> TestApp::call(const std::string& name, const std::string& args_json) {
  return dispatch_command(ready(), name, args_json, window);
}

}  // namespace kv::test
