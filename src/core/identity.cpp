/*
 * Builds and prints this launcher's identity answer and reads one back. answered_version accepts
 * the same prefix that identity_answer writes, so a tried program's output is matched against this
 * launcher's own format.
 */
#include "core/identity.hpp"

#include <cstdio>

#include "common/product.hpp"

namespace kv {

bool asks_identity(const std::vector<std::string>& args) { return args.size() == 2 && args[1] == kIdentityArgument; }

std::string identity_answer() { return std::string(kAppIdentifier) + " " + launcher_version() + "\n"; }

int print_identity() {
  const std::string answer = identity_answer();
  const bool written = std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size();
  // Exits 1 if the write came up short or the flush failed.
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

std::optional<std::string> answered_version(std::string_view output) {
  const std::string prefix = std::string(kAppIdentifier) + " ";
  if (!output.starts_with(prefix) || !output.ends_with('\n')) return std::nullopt;
  // For the prefix followed by "1.2.3\n" this gives "1.2.3": the minus one drops the line end.
  const std::string_view version = output.substr(prefix.size(), output.size() - prefix.size() - 1);
  // A version is one word of visible ASCII.
  if (version.empty()) return std::nullopt;
  // Whether char is signed or not, any byte of 0x80 or above fails one of the two tests, so only
  // visible ASCII passes.
  for (const char c : version)
    if (c <= ' ' || c > '~') return std::nullopt;
  return std::string(version);
}

}  // namespace kv
