#include "platform/linux/end_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace kv::platform {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_write_end = -1;  // read by the handler only after it was set

void on_end_signal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  // Non-blocking: a full pipe already says that a signal came.
  (void)!::write(g_write_end, &byte, 1);
  errno = saved;
}

Result<int> install() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return make_error(std::strerror(errno));
  g_write_end = ends[1];
  struct sigaction action {};
  action.sa_handler = on_end_signal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the other threads' system calls go on
  for (const int signal : kEndSignals) {
    if (::sigaction(signal, &action, nullptr) != 0) return make_error(std::strerror(errno));
  }
  return ends[0];
}

}  // namespace

Result<int> catch_end_signals() {
  static std::once_flag once;
  static Result<int> installed = make_error("");
  std::call_once(once, [] { installed = install(); });
  return installed;
}

bool take_end_signals(int fd) {
  bool came = false;
  char buffer[64];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);) came = came || n > 0;
  return came;
}

}  // namespace kv::platform
