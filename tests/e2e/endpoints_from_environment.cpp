// The end-to-end launcher's outside addresses: the loopback fakes of the running test, which
// listen on ports chosen when the test starts and name them in the environment. The product
// links src/common/endpoints.cpp instead and reads no such variables.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "build_config.hpp"
#include "common/endpoints.hpp"

namespace kv {
namespace {

// Only a loopback address is taken, so this build never reaches a real host by mistake.
std::string loopback_url(const char* variable) {
  const char* value = std::getenv(variable);
  constexpr std::string_view kLoopback = "http://127.0.0.1:";
  if (!value || !std::string_view(value).starts_with(kLoopback)) {
    std::fprintf(stderr, "the end-to-end launcher needs %s set to an address of the form %s<port>\n", variable,
                 kLoopback.data());
    std::_Exit(2);
  }
  return value;
}

}  // namespace

Endpoints Endpoints::built_in() {
  return Endpoints{loopback_url("KV_E2E_AUTH_URL"),         build::kServerAddress,
                   loopback_url("KV_E2E_CDN_URL"),          loopback_url("KV_E2E_MOJANG_META_URL"),
                   loopback_url("KV_E2E_MOJANG_PISTON_URL"), loopback_url("KV_E2E_ASSETS_URL"),
                   loopback_url("KV_E2E_RUNTIME_URL"),      loopback_url("KV_E2E_LOADER_REPO_URL")};
}

}  // namespace kv
