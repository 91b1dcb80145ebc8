#pragma once
// Names that come from outside (server lists, archives, the page, stored files) become paths
// only through these checks: relative, no "..", no root or drive, "/" and "\" both separate.
#include <filesystem>
#include <optional>
#include <string_view>

namespace kv {

// The name as a relative path, or nullopt when it is empty, absolute (leading "/" or "\"),
// starts with a drive ("C:"), holds ":" or NUL anywhere, or has an empty, "." or ".." component.
std::optional<std::filesystem::path> safe_relative_path(std::string_view name);

// `base` joined with a checked name; nullopt when the name is refused.
std::optional<std::filesystem::path> safe_join(const std::filesystem::path& base, std::string_view name);

// True when `inner`, after resolving links and "..", lies inside `outer` (compared component
// by component, so "/a/bc" is not inside "/a/b").
bool is_inside(const std::filesystem::path& outer, const std::filesystem::path& inner);

// True when the first components of `path` are those of `prefix`, compared as written (nothing
// resolved); a trailing separator of `prefix` adds no component.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);

}  // namespace kv
