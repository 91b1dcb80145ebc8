#pragma once
// File operations with the launcher's rules: whole files replaced atomically.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kv::platform {

namespace fs = std::filesystem;

// Renames `from` over `to`, replacing an existing file.
Status rename_replace(const fs::path& from, const fs::path& to);

// Writes `bytes` to a temporary file beside `target`, flushes it and renames it into place.
// A target that exists but is not writable is left unchanged and reported as an error.
Status write_file_atomic(const fs::path& target, std::string_view bytes, fs::perms mode = fs::perms(0644));

Result<std::string> read_file(const fs::path& path);

// Creates the folder with every missing parent; the system's text on failure.
Status create_folders(const fs::path& folder);

// A fresh name beside `target` for a temporary file that is renamed into place later.
fs::path temporary_sibling(const fs::path& target);

}  // namespace kv::platform
