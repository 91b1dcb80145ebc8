#include "platform/program_trial.hpp"

#include "platform/linux/child_start.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace kv::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a try that may be stopped asks whether it is.
constexpr std::chrono::milliseconds kStopStep{50};

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return make_error(std::strerror(errno));
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);  // drained after the end without waiting for leftovers
  return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

// The launcher's environment without a display, so that whatever is tried can open no window,
// and with the loader binding every symbol before the program runs.
std::vector<std::string> trial_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=") || text.starts_with("LD_BIND_NOW="))
      continue;
    entries.emplace_back(text);
  }
  entries.emplace_back("LD_BIND_NOW=1");
  return entries;
}

// A helper of the launcher (it ends when the launcher ends, however that happens) in a process
// group of its own, so that the bound ends what it started too.
Result<pid_t> start_trial(const fs::path& program, const std::vector<std::string>& args, const Pipe& out,
                          const Pipe& err) {
  ProcessSpec spec{program, args, std::nullopt, false, 0};
  spec.ends_with_launcher = true;  // waited for on this thread, which the parent-death signal follows
  spec.own_process_group = true;
  spec.environment = trial_environment();
  StartedChild started;
  // A file just written may still be open for writing in a child that another thread forked
  // and that has not reached its exec yet; that passes at once.
  for (int attempt = 0; attempt < 5; ++attempt) {
    started = start_child(spec, ChildOutput{out.write_end.get(), err.write_end.get()});
    if (started.error != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (started.error != 0) return make_error(std::strerror(started.error));
  return started.pid;
}

// Reads what is there without waiting; false once the pipe has ended (or failed).
bool read_available(Descriptor& fd, std::string& kept) {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      const std::size_t room = kTrialOutputLimit - std::min(kTrialOutputLimit, kept.size());
      kept.append(buffer, std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    fd.reset();
    return false;
  }
}

bool has_ended(pid_t pid) {
  siginfo_t info{};
  // Not reaped yet: while the child is a zombie its process group cannot be taken by another.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

}  // namespace

Result<TrialRun> run_program_trial(const fs::path& program, const std::vector<std::string>& args,
                                   std::chrono::milliseconds bound, const std::function<bool()>& stopped) {
  auto out = make_pipe();
  if (!out) return out.error();
  auto err = make_pipe();
  if (!err) return err.error();
  auto pid = start_trial(program, args, *out, *err);
  if (!pid) return pid.error();
  out->write_end.reset();
  err->write_end.reset();
  // Readable once the child has ended; without it (an old kernel) the wait polls.
  Descriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));

  TrialRun run;
  const auto deadline = SteadyClock::now() + bound;
  bool done = has_ended(*pid);
  bool stop = false;
  while (!done) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) break;
    if (stopped && stopped()) {
      stop = true;
      break;
    }
    pollfd watched[3];
    nfds_t count = 0;
    for (const Descriptor* fd : {&out->read_end, &err->read_end, &ended})
      if (fd->get() >= 0) watched[count++] = pollfd{fd->get(), POLLIN, 0};
    auto wait = ended.get() >= 0 ? left : std::min(left, std::chrono::milliseconds(10));
    if (stopped) wait = std::min(wait, kStopStep);
    ::poll(watched, count, static_cast<int>(wait.count()));
    if (out->read_end.get() >= 0) read_available(out->read_end, run.output);
    if (err->read_end.get() >= 0) read_available(err->read_end, run.errors);
    done = has_ended(*pid);
  }
  if (done) {
    // What it wrote before its end is still in the pipes.
    if (out->read_end.get() >= 0) read_available(out->read_end, run.output);
    if (err->read_end.get() >= 0) read_available(err->read_end, run.errors);
  }
  ::kill(-*pid, SIGKILL);  // the program at the bound, and anything it left running
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (stop) {
    run.ending = TrialRun::Ending::stopped;
  } else if (!done) {
    run.ending = TrialRun::Ending::timed_out;
  } else if (WIFSIGNALED(status)) {
    run.ending = TrialRun::Ending::signalled;
    run.code = WTERMSIG(status);
  } else {
    run.code = WEXITSTATUS(status);
  }
  return run;
}

}  // namespace kv::platform
