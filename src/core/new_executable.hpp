#pragma once
// A downloaded launcher before it takes the running one's place: whether it can be a program of
// this system at all, and the one way it is put in place.
#include <cstdint>
#include <filesystem>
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

// Puts the staged file `source` in place of the executable `target`, after checking it. On one
// file system it is made executable and renamed over the target; across file systems it is
// copied beside the target with the target's mode (executable by all), synced and renamed over
// it (replacing a target without write permission, as the rename does), and the source removed.
// After an error the target is as it was. Errors: the check's text, or the system's text.
Status replace_executable(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kv
