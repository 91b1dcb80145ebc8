#include "platform/process.hpp"

#include "platform/linux/child_start.hpp"

#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

extern char** environ;

namespace kv::platform {

namespace {

class PosixChild final : public ChildProcess {
 public:
  PosixChild(pid_t pid, int out_fd, int err_fd, unsigned flags) : pid_(pid), out_(out_fd), err_(err_fd), flags_(flags) {}
  ~PosixChild() override {
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
    if (!exit_code_) (void)::waitpid(pid_, nullptr, WNOHANG);
  }

  int pid() const override { return pid_; }
  unsigned creation_flags() const override { return flags_; }
  long read_stdout(char* buffer, std::size_t size) override { return read_from(out_, buffer, size); }
  long read_stderr(char* buffer, std::size_t size) override { return read_from(err_, buffer, size); }
  void close_stdout() override { close_fd(out_); }
  void close_stderr() override { close_fd(err_); }

  Result<int> wait() override {
    if (exit_code_) return *exit_code_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return make_error(std::strerror(errno));
    }
    exit_code_ = decode(status);
    return *exit_code_;
  }

  std::optional<int> wait_for(int milliseconds) override {
    for (int waited = 0;; waited += 20) {
      if (exit_code_) return exit_code_;
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exit_code_ = decode(status);
        return exit_code_;
      }
      if (r < 0 && errno != EINTR) return std::nullopt;
      if (waited >= milliseconds) return std::nullopt;
      ::usleep(20000);
    }
  }

  void kill() override {
    if (!exit_code_) ::kill(pid_, SIGKILL);
  }

 private:
  static int decode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(std::exchange(fd, -1));
  }
  static long read_from(int fd, char* buffer, std::size_t size) {
    if (fd < 0) return 0;
    while (true) {
      const ssize_t n = ::read(fd, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      return static_cast<long>(n);
    }
  }

  pid_t pid_;
  int out_;
  int err_;
  unsigned flags_;
  std::optional<int> exit_code_;
};

}  // namespace

namespace {

struct ChildPipes {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
};

std::vector<std::string> argument_texts(const ProcessSpec& spec) {
  std::vector<std::string> texts;
  texts.push_back(spec.program.string());
  texts.insert(texts.end(), spec.args.begin(), spec.args.end());
  return texts;
}

std::vector<char*> pointer_vector(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& a : texts) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool redirects(ChildOutput output) { return output.out >= 0 && output.err >= 0; }

// What the child is started with, made before it starts: the child may not allocate.
struct ChildImage {
  std::vector<std::string> argv_text;
  std::vector<char*> argv;
  std::vector<std::string> environment_text;
  std::vector<char*> environment;
  char* const* envp = environ;

  explicit ChildImage(const ProcessSpec& spec) : argv_text(argument_texts(spec)), argv(pointer_vector(argv_text)) {
    if (!spec.environment) return;
    environment_text = *spec.environment;
    environment = pointer_vector(environment_text);
    envp = environment.data();
  }
  ChildImage(const ChildImage&) = delete;  // the pointers point into it
  ChildImage& operator=(const ChildImage&) = delete;
};

StartedChild spawn_child(const ProcessSpec& spec, ChildOutput output, const ChildImage& image) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (redirects(output)) {
    // A child whose output we read gets no input: nothing of ours waits on its questions.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.err, STDERR_FILENO);
  }
  if (spec.working_dir) posix_spawn_file_actions_addchdir_np(&actions, spec.working_dir->c_str());
  // The child gets the standard handles only: descriptors the launcher (or a library) opened
  // without close-on-exec, such as the web view's sockets, would otherwise stay open in it.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  short flags = 0;
  if (spec.own_session) flags |= POSIX_SPAWN_SETSID;
  if (spec.own_process_group) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, spec.program.c_str(), &actions, &attributes, image.argv.data(), image.envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {.error = rc};
  return {.pid = pid};
}

[[noreturn]] void report_errno_and_exit(int report) {
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// In the child: only system calls until the exec. A failure's errno goes to `report`.
struct ChildStart {
  pid_t parent;
  const ProcessSpec& spec;
  ChildOutput output;
  const ChildImage& image;
  const char* program;
  const char* working_dir;
  int report;
};

[[noreturn]] void exec_ending_with(const ChildStart& start) {
  const auto& [parent, spec, output, image, program, working_dir, report] = start;
  // Every signal at its default, the launcher's own handlers and what it ignores alike, and none
  // blocked: a helper must end on the signals that end a program.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_DFL) continue;
    action.sa_handler = SIG_DFL;
    action.sa_flags = 0;
    (void)::sigaction(signal, &action, nullptr);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_errno_and_exit(report);
  // The launcher may have ended before the signal was asked for: nobody would send it then.
  if (::getppid() != parent) ::_exit(127);
  if (redirects(output)) {
    const int none_in = ::open("/dev/null", O_RDONLY);
    if (none_in < 0 || ::dup2(none_in, STDIN_FILENO) < 0 || ::dup2(output.out, STDOUT_FILENO) < 0 ||
        ::dup2(output.err, STDERR_FILENO) < 0)
      report_errno_and_exit(report);
  }
  if (spec.own_session && ::setsid() < 0) report_errno_and_exit(report);
  if (spec.own_process_group && ::setpgid(0, 0) != 0) report_errno_and_exit(report);
  if (working_dir && ::chdir(working_dir) != 0) report_errno_and_exit(report);
  // As with posix_spawn: the standard handles only; the report pipe closes itself at the exec.
  if (report > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(report) - 1, 0);
  ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
  ::execve(program, image.argv.data(), image.envp);
  report_errno_and_exit(report);
}

// posix_spawn has no step before the exec, where the parent-death signal is asked for.
StartedChild fork_child_ending_with_us(const ProcessSpec& spec, ChildOutput output, const ChildImage& image) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {.error = errno};
  // Everything the child needs is ready before it starts: it may not allocate.
  const std::string program = spec.program.string();
  const std::string working_dir = spec.working_dir ? spec.working_dir->string() : std::string();
  const pid_t parent = ::getpid();
  // No signal is handled in the child before its handlers are put back to the default.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  // As posix_spawn does: the child shares the memory on a stack of its own and this thread waits
  // until it has called exec, so a large launcher is not copied for it.
  std::vector<char> stack(256 * 1024);
  const ChildStart start{parent, spec, output, image, program.c_str(),
                         spec.working_dir ? working_dir.c_str() : nullptr, report[1]};
  const pid_t pid = ::clone(
      [](void* arg) -> int { exec_ending_with(*static_cast<const ChildStart*>(arg)); },
      stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, const_cast<ChildStart*>(&start));
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return {.error = fork_error};
  }
  int child_error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return {.error = child_error};
  }
  return {.pid = pid};
}

}  // namespace

StartedChild start_child(const ProcessSpec& spec, ChildOutput output) {
  const ChildImage image(spec);
  return spec.ends_with_launcher ? fork_child_ending_with_us(spec, output, image) : spawn_child(spec, output, image);
}

Result<std::unique_ptr<ChildProcess>> start_process(const ProcessSpec& spec) {
  ChildPipes pipes;
  if (spec.pipe_output && (::pipe2(pipes.out, O_CLOEXEC) != 0 || ::pipe2(pipes.err, O_CLOEXEC) != 0)) {
    const std::string error = std::strerror(errno);
    // The first pipe may have been made before the second failed.
    for (const int fd : pipes.out)
      if (fd >= 0) ::close(fd);
    return make_error(error);
  }

  const StartedChild started = start_child(spec, ChildOutput{pipes.out[1], pipes.err[1]});
  if (spec.pipe_output) {
    ::close(pipes.out[1]);
    ::close(pipes.err[1]);
  }
  if (started.error != 0) {
    if (spec.pipe_output) {
      ::close(pipes.out[0]);
      ::close(pipes.err[0]);
    }
    // The system's text alone: callers put their own words in front of it.
    return make_error(std::strerror(started.error));
  }
  return std::unique_ptr<ChildProcess>(
      std::make_unique<PosixChild>(started.pid, pipes.out[0], pipes.err[0], spec.creation_flags));
}

int current_process_id() { return static_cast<int>(::getpid()); }

bool process_exists(int pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

Result<fs::path> find_program(const fs::path& name) {
  if (name.has_parent_path()) return name;
  const char* path_list = std::getenv("PATH");
  std::string_view rest = path_list ? path_list : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty or relative entry would mean the working folder: skipped.
    if (!folder.is_absolute()) continue;
    const fs::path candidate = folder / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return make_error(std::strerror(ENOENT));
}

}  // namespace kv::platform
