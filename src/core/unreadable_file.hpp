#pragma once
// A file of the launcher that it can no longer read is kept aside before it is overwritten, so
// that one bad value never costs the player everything without a trace.
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/app.hpp"

namespace kv {

// When `path` holds something that `readable` refuses (or cannot be read, or is not UTF-8), moves
// it to "<name>.<now in ms>.bak" beside itself. Nothing, or JSON white space only, is nothing to keep.
// False when the file had to be kept but could not be moved: it must not be overwritten then.
bool set_aside_unreadable(App& app, const std::filesystem::path& path,
                          const std::function<bool(std::string_view)>& readable);

}  // namespace kv
