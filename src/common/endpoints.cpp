#include "common/endpoints.hpp"

#include "build_config.hpp"

namespace kv {

Endpoints Endpoints::built_in() {
  return Endpoints{build::kAuthUrl,      build::kServerAddress, build::kCdnUrl,
                   build::kMojangMetaUrl, build::kMojangPistonUrl, build::kAssetsUrl,
                   build::kRuntimeUrl,   build::kLoaderRepoUrl};
}

}  // namespace kv
