#include "common/endpoints.hpp"

#include "build_config.hpp"

namespace kv {

// The one reader of the build configuration, and the only function in this file: the end-to-end
// launcher links its own copy of it, built against loopback addresses.
Endpoints Endpoints::built_in() {
  return Endpoints{build::kAuthUrl,      build::kServerAddress, build::kCdnUrl,
                   build::kMojangMetaUrl, build::kMojangPistonUrl, build::kAssetsUrl,
                   build::kRuntimeUrl,   build::kLoaderRepoUrl};
}

}  // namespace kv
