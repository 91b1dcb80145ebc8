#include <string>
#include <vector>

#include "commands/launcher_app.hpp"
#include "core/hand_over.hpp"
#include "core/store_file.hpp"
#if KV_WITH_SHELL
#include "platform/qt/normal_mode.hpp"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (auto hand_over = kv::find_hand_over(args)) return kv::run_hand_over(*hand_over);

  kv::LauncherApp launcher;
#if KV_WITH_SHELL
  return kv::platform::run_normal_mode(argc, argv, launcher.shell_hooks());
#else
  kv::setup_app(launcher.app());
  return 0;
#endif
}
