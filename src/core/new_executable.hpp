#pragma once
// A downloaded launcher before it takes the running one's place: whether it can be a program of
// this system at all, whether it runs here, and the one way it is put in place.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kv {

// No program of this system is smaller: what is, is a web page or an error text. Nothing larger
// is a launcher; it is never held in memory.
inline constexpr std::uint64_t kSmallestExecutable = 4096;
inline constexpr std::uint64_t kLargestExecutable = std::uint64_t{512} << 20;

// Why a file of `size` bytes cannot be a launcher; success when it can be.
Status check_executable_size(std::uint64_t size);

// Why `bytes` cannot be a program of this system (empty, implausibly small or large, not starting
// with the system's signature, built for another processor, a library, or cut short: see
// platform::check_program_image); success when they can be. The texts have no prefix.
Status check_executable_image(std::string_view bytes);

// The same for a file: a regular file (no link) whose content passes the check.
Status check_executable_file(const std::filesystem::path& path);

// How long a new launcher may take to say who it is. It answers before any part of it starts, so
// this is the time this system needs to load it with every library it needs.
inline constexpr std::chrono::milliseconds kTrialBound{std::chrono::seconds(10)};

// Starts the program at `path` once in its identity mode (see core/identity.hpp), as a launcher
// is started, and gives the version it names. The program never outlives the launcher, and is
// ended as soon as `stopped` (when given) says so. Errors, without prefix: "программа не
// запускается здесь: …" (it cannot be started, or ends with another code or by a signal: the
// system's text, or the code and the first line it wrote to its standard error), "программа не
// ответила за …" (`bound` passed), "программа не назвала себя лаунчером" (any other answer),
// kLauncherEnding (stopped).
Result<std::string> tried_version(const std::filesystem::path& path, std::chrono::milliseconds bound = kTrialBound,
                                  const std::function<bool()>& stopped = {});

// Beside the executable: says that a downloaded launcher is staged to take its place at the close.
inline constexpr const char* kUpdateMarkerName = "kelvaron-update-pending";

// Why replace_executable() left the target as it was.
struct NotReplaced {
  Error error;
  bool refused = false;  // the new file itself was refused (its checks or its try): no retry helps
};

// Puts the staged file `source` in place of the executable `target`, after checking it: it is
// copied beside the target with the target's mode (executable by all), synced, tried there
// (tried_version: it must run here and answer as a launcher, whatever its version) and only then
// renamed over it (replacing a target without write permission, as a rename does); the source is
// removed. The copy is tried beside the target because the temporary folder may not let programs
// run. nullopt once done; otherwise the target is as it was, and the error is the checks' text
// or the system's.
std::optional<NotReplaced> replace_executable(const std::filesystem::path& source, const std::filesystem::path& target,
                                              std::chrono::milliseconds trial_bound = kTrialBound);

// Drops a staged file that replace_executable() refused: it and the marker beside `executable` are
// removed, so that no later close or hand-over tries it again (the next start's check offers the
// update anew, and its download is tried afresh). The reason goes to standard error.
void drop_refused_update(const std::filesystem::path& staged, const std::filesystem::path& executable,
                         const Error& why);

}  // namespace kv
