#pragma once
// Where a staged update lies: the new executable in the temporary folder, the marker and the
// swap script beside the running executable. Derived anew at each use.
#include <filesystem>

#include "common/result.hpp"
#include "core/app.hpp"
#include "core/hand_over.hpp"

namespace kv {

inline constexpr const char* kSwapScriptName = "kelvaron-swap.ps1";
inline constexpr const char* kNoExecutableFolder = "не найден каталог exe";

struct ExecutablePlace {
  fs::path executable;
  fs::path folder;
};

// The running executable and its folder. Errors: the system's text, or kNoExecutableFolder.
Result<ExecutablePlace> executable_place(App& app);

// "kelvaron-launcher.new" in this user's private temporary folder.
Result<fs::path> staged_file_path(App& app);

inline fs::path update_marker_path(const ExecutablePlace& place) { return place.folder / kUpdateMarkerName; }
inline fs::path swap_script_path(const ExecutablePlace& place) { return place.folder / kSwapScriptName; }

// Present when its metadata can be read.
bool is_present(const fs::path& path);

}  // namespace kv
