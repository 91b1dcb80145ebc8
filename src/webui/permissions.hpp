#pragma once
// Which of the shell's own operations a window's page may call. The program's commands are
// outside this set: the page may call every one of them.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kv::webui {

// Page calls whose name carries this prefix are the shell's own operations
// ("plugin:event|listen"); every other name is one of the program's commands.
inline constexpr std::string_view kShellOperationPrefix = "plugin:";
inline constexpr std::string_view kEventListen = "plugin:event|listen";
inline constexpr std::string_view kEventUnlisten = "plugin:event|unlisten";

bool is_shell_operation(std::string_view call_name);

struct PermissionSet {
  // Window label -> the shell operations granted to its page.
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> grants;

  // Success, or the refusal text that names the operation.
  Status authorize(std::string_view window, std::string_view operation) const;
};

}  // namespace kv::webui
