#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

Result<std::unique_ptr<ChildProcess>> start_process(const ProcessSpec& spec) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (spec.pipe_output && (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    const std::string error = std::strerror(errno);
    // The first pipe may have been made before the second failed.
    for (const int fd : out_pipe)
      if (fd >= 0) ::close(fd);
    return make_error(error);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.pipe_output) {
    // A child whose output we read gets no input: nothing of ours waits on its questions.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  }
  if (spec.working_dir) posix_spawn_file_actions_addchdir_np(&actions, spec.working_dir->c_str());
  // The child gets the standard handles only: descriptors the launcher (or a library) opened
  // without close-on-exec, such as the web view's sockets, would otherwise stay open in it.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  std::vector<std::string> argv_text;
  argv_text.push_back(spec.program.string());
  argv_text.insert(argv_text.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, spec.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spec.pipe_output) {
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
  }
  if (rc != 0) {
    if (spec.pipe_output) {
      ::close(out_pipe[0]);
      ::close(err_pipe[0]);
    }
    // The system's text alone: callers put their own words in front of it.
    return make_error(std::strerror(rc));
  }
  return std::unique_ptr<ChildProcess>(
      std::make_unique<PosixChild>(pid, out_pipe[0], err_pipe[0], spec.creation_flags));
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
