// The next launcher: this source built as another version, which the update tests offer as the
// newer one. Linked in place of src/common/launcher_version.cpp.
#include "common/product.hpp"

namespace kv {

const char* launcher_version() { return KV_NEXT_LAUNCHER_VERSION; }

}  // namespace kv
