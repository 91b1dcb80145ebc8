/*
 * Checks, removes and writes the empty mark file in a step's folder; writing syncs the mark first,
 * then the folder itself.
 */
#include "launch/completion_mark.hpp"

#include "platform/files.hpp"

namespace kv {

namespace fs = std::filesystem;

bool has_completion_mark(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / kCompleteMark, ec);
}

Status clear_completion_mark(const fs::path& folder) {
  std::error_code ec;
  // A missing mark sets no error code, so clearing it succeeds.
  fs::remove(folder / kCompleteMark, ec);
  if (ec) return make_error((folder / kCompleteMark).string() + ": " + ec.message());
  return {};
}

Status write_completion_mark(const fs::path& folder) {
  KV_TRY(platform::write_file_atomic(folder / kCompleteMark, ""));
  return platform::sync_file(folder);
}

}  // namespace kv
