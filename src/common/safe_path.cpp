/*
 * Turns names from outside into relative paths by splitting on both "/" and "\" and refusing any
 * part that could leave a base folder. safe_join lays a checked name over a base. is_inside
 * resolves both paths first and then hands them to path_starts_with, which compares whole
 * components, never raw text.
 */
#include "common/safe_path.hpp"

#include <vector>

namespace kv {

namespace fs = std::filesystem;

std::optional<fs::path> safe_relative_path(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // Refusing ":" anywhere also covers drive prefixes such as "C:x", which would otherwise pass the
  // leading-separator test below.
  if (name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos) return std::nullopt;
  if (name.front() == '/' || name.front() == '\\') return std::nullopt;
  fs::path result;
  std::size_t start = 0;
  // The "<=" makes the loop visit the part after the last separator. For "a/b", start 0 gives "a"
  // and start 2 gives "b" (end 3 equals the size), then start becomes 4 and the loop stops.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    // A trailing separator leaves an empty last part; any other empty part is refused.
    if (part.empty() && end != name.size()) return std::nullopt;
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) result /= fs::path(std::string(part));
    start = end + 1;
  }
  if (result.empty()) return std::nullopt;
  return result;
}

std::optional<fs::path> safe_join(const fs::path& base, std::string_view name) {
  auto relative = safe_relative_path(name);
  if (!relative) return std::nullopt;
  return base / *relative;
}

bool is_inside(const fs::path& outer, const fs::path& inner) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  fs::path b = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  // weakly_canonical resolves links and ".." in the part that exists; a failure on either side
  // counts as outside.
  return path_starts_with(b, a);
}

bool path_starts_with(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto it = prefix.begin(); it != prefix.end(); ++it, ++p) {
    // A path such as "/a/b/" iterates as "/", "a", "b", "", so that last empty element must not be
    // compared.
    if (it->empty()) break;  // a trailing separator: every component before it matched
    if (p == path.end() || *it != *p) return false;
  }
  return true;
}

}  // namespace kv
