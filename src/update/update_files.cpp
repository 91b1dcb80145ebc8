/*
 * Finds the running executable's folder and tells whether a path is present.
 */
#include "update/update_files.hpp"

namespace kv {

Result<ExecutablePlace> executable_place(App& app) {
  auto executable = app.services().folders->executable_path();
  if (!executable) return executable.error();
  if (!executable->has_parent_path()) return make_error(kNoExecutableFolder);
  return ExecutablePlace{*executable, executable->parent_path()};
}

Result<fs::path> staged_file_path(App& app) {
  return kv::staged_file_path(*app.services().folders);
}

bool is_present(const fs::path& path) {
  std::error_code ec;
  // The error_code overload makes an unreadable status count as absent instead of throwing.
  return fs::exists(fs::status(path, ec)) && !ec;
}

}  // namespace kv
