#include "common/product.hpp"

namespace kv {

// Alone in this file: an executable that defines its own launcher_version() never takes this one.
const char* launcher_version() { return kLauncherVersion; }

}  // namespace kv
