#pragma once
// SIGTERM, SIGINT and SIGHUP do not end the process at once: each becomes a byte on a pipe that
// the window's thread watches, so that the launcher ends the way its window's close ends it.
#include "common/result.hpp"

namespace kv::platform {

// Installs the handlers (once; later calls give the same pipe) and gives the read end of the
// pipe, non-blocking and closed on exec. The error is the system's text.
Result<int> catch_end_signals();

// Empties the pipe; true when an end signal had come since the last call.
bool take_end_signals(int fd);

}  // namespace kv::platform
