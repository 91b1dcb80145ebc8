#include <cstdio>
#include <cstdlib>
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
  const int code = kv::platform::run_normal_mode(argc, argv, launcher.shell_hooks());
  // The program ends with its last window; a launch still being prepared ends with it rather
  // than outliving the state it works on, and so do the helper programs it started.
  launcher.end_helpers();
  std::fflush(nullptr);
  std::_Exit(code);
#else
  kv::setup_app(launcher.app());
  return 0;
#endif
}
