#pragma once
// The application handle: the shared state, the platform services and the endpoints that
// every command and worker reaches.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/endpoints.hpp"
#include "core/app_state.hpp"
#include "platform/services.hpp"

namespace kv {

namespace fs = std::filesystem;

struct Services {
  platform::Folders* folders = nullptr;
  platform::Clock* clock = nullptr;
  platform::Environment* environment = nullptr;
  platform::DataProtection* protection = nullptr;
  // Given by the shell when it starts.
  platform::FileDialogs* dialogs = nullptr;
  platform::Opener* opener = nullptr;
  platform::EventSink* events = nullptr;
  // Ends the process at once with the given code.
  std::function<void(int)> exit_process;
};

class App {
 public:
  App(Services services, Endpoints endpoints);

  Services& services() { return services_; }
  const Endpoints& endpoints() const { return endpoints_; }

  // Registers the shared state; like the shell's registry, the first one stays.
  void manage(std::unique_ptr<AppState> state);
  bool has_state() const { return state_ != nullptr; }
  AppState& state();

 private:
  Services services_;
  Endpoints endpoints_;
  std::unique_ptr<AppState> state_;
};

// Paths. They only compute; none creates a folder. An unknown folder stops the program.
fs::path app_data_dir(App& app);
fs::path store_path(App& app);
fs::path game_dir(App& app);
fs::path resource_dir(App& app);

// The current time: whole seconds as text ("0" before 1970), and milliseconds.
std::string unix_secs(App& app);
std::uint64_t now_ms(App& app);

// Sends an event to the page; false when it could not be delivered.
bool emit_event(App& app, std::string_view name, const std::string& payload_json);

// Stores the record and announces it as "game:progress".
void set_progress(App& app, const std::string& stage, std::uint64_t done, std::uint64_t total, std::uint64_t speed);
bool emit_progress(App& app, const LaunchProgress& progress);

}  // namespace kv
