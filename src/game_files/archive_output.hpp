#pragma once
// What the archive extractors share: where an entry's file goes, and how its bytes get there.
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "game_files/byte_source.hpp"

namespace kv {

// Where an entry named `name` goes below `destination`: "/" and "\" both separate, "." and
// empty parts name nothing ("./lib/a.dll" is lib/a.dll). Absolute names, drives, ":", ".." and
// NUL give none: such an entry is skipped.
std::optional<std::filesystem::path> entry_target(const std::filesystem::path& destination, std::string_view name);

// Writes `source` to its end into `target` through an 8 KiB buffer, replacing what the file
// held; the first read or write error ends it, leaving what was written.
Status copy_to_file(ByteSource& source, const std::filesystem::path& target);

}  // namespace kv
