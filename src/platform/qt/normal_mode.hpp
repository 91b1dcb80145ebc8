#pragma once
#include "platform/shell.hpp"

namespace kv::platform {

// The normal start: builds the application configuration around the embedded page on a
// thread of its own (8 MiB stack) and joins it, then runs the shell with the given hooks.
// Returns the process's exit code: 101 when the configuration could not be built or the
// shell could not run.
int run_normal_mode(int argc, char** argv, ShellHooks hooks);

}  // namespace kv::platform
