/*
 * Builds the Java path inside the private runtime folder and bundles the four real step functions
 * into LaunchSteps in worker order.
 */
#include "launch/launch_steps.hpp"

#include "platform/system_facts.hpp"

namespace kv {

std::filesystem::path runtime_java_path(const std::filesystem::path& game_dir) {
  return game_dir / "runtime" / "jre21" / std::filesystem::path(platform::kThisSystem.java_in_runtime);
}

LaunchSteps real_launch_steps() {
  return {provision_java, install_neoforge, prepare_version, sync_modpack};
}

}  // namespace kv
