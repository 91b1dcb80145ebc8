/*
 * Decides whether a launcher file must be moved aside before it is overwritten, and renames it to
 * a backup named with the current time beside itself; the caller's check decides what counts as
 * readable.
 */
#include "core/unreadable_file.hpp"

#include "common/utf8.hpp"
#include "platform/files.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Nothing but JSON's own white space (not Unicode's).
bool is_json_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

bool holds_unreadable(const fs::path& path, const std::function<bool(std::string_view)>& readable) {
  std::error_code ec;
  // Checked with symlink_status, so a link whose target is gone is not taken for a missing file.
  if (!fs::exists(fs::symlink_status(path, ec))) return false;
  auto text = platform::read_file(path);
  if (!text || !is_valid_utf8(*text)) return true;
  return !is_json_blank(*text) && !readable(*text);
}

}  // namespace

bool set_aside_unreadable(App& app, const fs::path& path,
                          const std::function<bool(std::string_view)>& readable) {
  if (!holds_unreadable(path, readable)) return true;
  fs::path backup = path;
  backup += "." + std::to_string(now_ms(app)) + ".bak";
  return platform::rename_replace(path, backup).ok();
}

}  // namespace kv
