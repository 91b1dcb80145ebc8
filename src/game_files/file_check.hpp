#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kv {

// Whether the file at `path` is already what a download would produce: it exists (links
// followed), has `size` bytes when a size is given, and its SHA-1 equals `sha1` exactly
// (lower-case hex) when a digest is given. Every failure reads as false.
bool file_ok(const std::filesystem::path& path, const std::optional<std::string>& sha1,
             std::optional<std::uint64_t> size);

}  // namespace kv
