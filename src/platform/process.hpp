#pragma once
// Child processes with piped output.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace kv::platform {

namespace fs = std::filesystem;

// Windows creation flag that keeps a console window from opening; recorded, nothing to do here.
inline constexpr unsigned kCreateNoWindow = 0x08000000;

struct ProcessSpec {
  fs::path program;
  std::vector<std::string> args;     // without the program itself
  std::optional<fs::path> working_dir;
  bool pipe_output = false;          // standard output and error become pipes
  unsigned creation_flags = 0;
  // A helper of the launcher's own work: it ends when the launcher ends, however that happens
  // (here the parent-death signal; on Windows a job object that kills on close). Here the signal
  // follows the thread that starts the child, so that thread must outlive it (wait for it). It
  // starts with every signal at its default and none blocked, whatever the starting thread has.
  // The game is the player's and is started without it.
  bool ends_with_launcher = false;
  // A session of its own: a terminal's Ctrl+C or hang-up, which reach the launcher's whole
  // process group, do not reach it (the game, which outlives the launcher).
  bool own_session = false;
  // A process group of its own (its id the child's), so that what it starts can be ended with it.
  bool own_process_group = false;
  // Its whole environment, each entry "NAME=value"; none: the launcher's own.
  std::optional<std::vector<std::string>> environment;
};

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual int pid() const = 0;
  virtual unsigned creation_flags() const = 0;
  // Reads from the piped output; 0 at the end, -1 on error.
  virtual long read_stdout(char* buffer, std::size_t size) = 0;
  virtual long read_stderr(char* buffer, std::size_t size) = 0;
  // Closes our end of a pipe; later reads see its end. Call from the one thread reading it.
  virtual void close_stdout() = 0;
  virtual void close_stderr() = 0;
  // Waits for the exit and gives the exit code (128 + signal for a killed process).
  virtual Result<int> wait() = 0;
  // Waits at most `milliseconds`; nullopt when still running.
  virtual std::optional<int> wait_for(int milliseconds) = 0;
  virtual void kill() = 0;
};

Result<std::unique_ptr<ChildProcess>> start_process(const ProcessSpec& spec);

int current_process_id();

// Whether a process with this id exists (one of another user's included).
bool process_exists(int pid);

// The file a bare program name ("powershell") starts: the first executable regular file of that
// name in an absolute PATH folder; the working folder is never searched. A name with a folder
// part is given back as it is.
Result<fs::path> find_program(const fs::path& name);

}  // namespace kv::platform
