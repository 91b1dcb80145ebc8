#pragma once
// Starting a child here: the process layer's own start, also for code of this system that waits
// for its child itself and reads its output its own way (the program trial).
#include <sys/types.h>

#include "platform/process.hpp"

namespace kv::platform {

// The descriptors a child's standard output and error are set to, its input then being
// "/dev/null"; with -1 it keeps the launcher's three.
struct ChildOutput {
  int out = -1;
  int err = -1;
};

// The child's pid, or the error number of the failed start.
struct StartedChild {
  pid_t pid = -1;
  int error = 0;
};

// Starts `spec` as start_process() does, except that its output goes to `output` (pipe_output is
// not looked at); the caller waits for the child.
StartedChild start_child(const ProcessSpec& spec, ChildOutput output);

}  // namespace kv::platform
