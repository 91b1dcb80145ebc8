#pragma once
// The account token goes to the game in a Java argument file ("@file") instead of on the command
// line, which every process on the machine can read. The file is readable by this user only,
// lies in the user's private temporary folder under a temporary name that carries the launcher's
// process id, and is removed as soon as Java has read it (at the latest after a bound, or when the
// game has ended), so that no end of the launcher leaves it on disk for the game's life.
#include <chrono>
#include <filesystem>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "core/app.hpp"
#include "platform/read_watch.hpp"

namespace kv {

// Owns the argument files of one game; removes them when dropped.
class TokenArgFiles {
 public:
  TokenArgFiles() = default;
  TokenArgFiles(TokenArgFiles&& other) noexcept : paths_(std::exchange(other.paths_, {})) {}
  TokenArgFiles& operator=(TokenArgFiles&& other) noexcept;
  ~TokenArgFiles() { remove(); }

  void remove();
  void add(std::filesystem::path path) { paths_.push_back(std::move(path)); }
  const std::vector<std::filesystem::path>& paths() const { return paths_; }

 private:
  std::vector<std::filesystem::path> paths_;
};

// How long an argument file waits for its reader when the read is not seen.
inline constexpr std::chrono::seconds kTokenFileReadLimit{30};

// The argument files of a started game until Java has read them; shared by the thread that waits
// for the read and the one that sees the game end. Watch before the game starts: an earlier
// read is not seen.
class TokenFilesUntilRead {
 public:
  explicit TokenFilesUntilRead(TokenArgFiles files);
  // Waits until Java has read every file, `limit` has passed or remove_now() was called, then
  // removes them. Without a watch (none could be made) the bound alone decides.
  void remove_once_read(std::chrono::milliseconds limit);
  // Removes them at once, ending a wait.
  void remove_now();

 private:
  std::mutex mutex_;
  TokenArgFiles files_;
  std::unique_ptr<platform::ReadWatch> watch_;
  std::mutex stop_mutex_;
  std::condition_variable stopped_changed_;
  bool stopped_ = false;
};

struct ProcessArguments {
  std::vector<std::string> args;  // as given, each token option replaced by "@<file>"
  TokenArgFiles files;
};

// One argument as a line of a Java argument file: in double quotes, with backslash, quote and
// line-breaking characters escaped as the Java launcher reads them.
std::string java_argfile_line(std::string_view argument);

// Moves every argument that begins with the token option into an argument file of its own.
Result<ProcessArguments> hide_token_arguments(App& app, const std::vector<std::string>& args);

}  // namespace kv
