// Stand-ins until the runtime, loader and modpack steps are written: a launch ends through the
// failure sequence with a clear text.
#include "launch/launch_steps.hpp"

namespace kv {

Result<std::filesystem::path> provision_java(const LaunchJob&) {
  return make_error("Установка Java ещё не реализована");
}

Status install_neoforge(const LaunchJob&) { return make_error("Установка NeoForge ещё не реализована"); }

Status sync_modpack(const LaunchJob&) { return make_error("Синхронизация модпака ещё не реализована"); }

}  // namespace kv
