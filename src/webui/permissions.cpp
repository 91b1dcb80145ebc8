/*
 * Classifies page calls by name prefix and checks a shell operation against the set granted to the
 * calling window; a window with no grants is refused.
 */
#include "webui/permissions.hpp"

namespace kv::webui {

bool is_shell_operation(std::string_view call_name) { return call_name.starts_with(kShellOperationPrefix); }

Status PermissionSet::authorize(std::string_view window, std::string_view operation) const {
  if (auto granted = grants.find(window); granted != grants.end() && granted->second.contains(operation)) {
    return Status::success();
  }
  return make_error("shell operation " + std::string(operation) + " is not allowed for window " + std::string(window));
}

}  // namespace kv::webui
