#pragma once
// The account token goes to the game in a Java argument file ("@file") instead of on the command
// line, which every process on the machine can read. The file is readable by this user only,
// lies in the user's private temporary folder under a temporary name that carries the launcher's
// process id, and is removed when the game has ended (or, when the launcher was killed, by the
// next start's sweep of temporary files).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "core/app.hpp"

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

 private:
  std::vector<std::filesystem::path> paths_;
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
