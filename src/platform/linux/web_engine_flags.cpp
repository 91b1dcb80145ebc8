#include "platform/linux/web_engine_flags.hpp"

#include <cstdlib>

namespace kv::platform {

std::string with_chromium_flag(std::string_view flags, std::string_view flag) {
  size_t pos = 0;
  while (pos < flags.size()) {
    const size_t start = flags.find_first_not_of(" \t\n", pos);
    if (start == std::string_view::npos) break;
    size_t end = flags.find_first_of(" \t\n", start);
    if (end == std::string_view::npos) end = flags.size();
    const std::string_view token = flags.substr(start, end - start);
    if (token == flag || (token.starts_with(flag) && token[flag.size()] == '=')) return std::string(flags);
    pos = end;
  }
  std::string merged(flags);
  if (!merged.empty() && merged.find_last_not_of(" \t\n") != std::string::npos) merged += ' ';
  merged += flag;
  return merged;
}

void require_chromium_flags() {
  const char* current = std::getenv(kChromiumFlagsVariable);
  std::string flags = current ? current : "";
  for (std::string_view flag : kRequiredChromiumFlags) flags = with_chromium_flag(flags, flag);
  setenv(kChromiumFlagsVariable, flags.c_str(), 1);
}

}  // namespace kv::platform
