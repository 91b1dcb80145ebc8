/*
 * The flush comes before abort, because abort runs no atexit handlers or destructors that could
 * flush stderr later.
 */
#include "common/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace kv {

void fatal(std::string_view message) {
  std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace kv
