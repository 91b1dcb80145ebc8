#pragma once
// A step whose result is a folder of many files (the runtime, the loader) counts as done only
// when an empty mark file in that folder says so. The mark is written last, after the step's own
// files, so a step cut short (killed, stopped, failed) leaves no mark and runs again.
#include <filesystem>

#include "common/result.hpp"

namespace kv {

inline constexpr const char* kCompleteMark = ".kelvaron-complete";

// True when `folder` carries the mark.
bool has_completion_mark(const std::filesystem::path& folder);

// Removes the mark before the step runs again, so that a run that fails never looks complete
// through the mark of an earlier one.
Status clear_completion_mark(const std::filesystem::path& folder);

// Writes the mark into `folder` and puts it on the disk, the folder's entry of it included. The
// step puts its own files on the disk before.
Status write_completion_mark(const std::filesystem::path& folder);

}  // namespace kv
