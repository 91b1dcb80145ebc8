#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/launcher_app.hpp"
#include "core/hand_over.hpp"
#include "core/identity.hpp"
#include "core/store_file.hpp"
#include "platform/linux/linux_services.hpp"
#if KV_WITH_SHELL
#include "platform/qt/normal_mode.hpp"
#endif
#if KV_SCRIPTED_DIALOGS
#include "scripted_dialogs.hpp"  // the end-to-end build answers its file dialogs from the test
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (kv::asks_identity(args)) return kv::print_identity();  // before anything else of the program runs
  if (auto hand_over = kv::find_hand_over(args)) return kv::run_hand_over(*hand_over, kv::platform::LinuxFolders());

  kv::LauncherApp launcher;
#if KV_WITH_SHELL
  auto hooks = launcher.shell_hooks();
#if KV_SCRIPTED_DIALOGS
  hooks = kv::e2e::with_scripted_dialogs(std::move(hooks));
#endif
  const int code = kv::platform::run_normal_mode(argc, argv, std::move(hooks));
  // The program ends with its last window; a launch still being prepared ends with it rather
  // than outliving the state it works on, and so do the helper programs it started.
  launcher.end_helpers();
  launcher.after_window_closed();
  std::fflush(nullptr);
  std::_Exit(code);
#else
  kv::setup_app(launcher.app());
  return 0;
#endif
}
