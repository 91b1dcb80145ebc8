// Saves "launcher.json" again and again, as the launcher does after each change, until it is
// killed. Used by the crash test.
//
//   store_saver ROOT FIRST
//
// The application-data folder is ROOT/data. It starts up as the launcher does (loading the
// store and everything start-up does in that folder), saves version FIRST, prints "ready" and
// then saves versions FIRST + 1, FIRST + 2, ... for ever.
#include <cstdio>
#include <string>

#include "common/endpoints.hpp"
#include "core/store_file.hpp"
#include "platform/linux/linux_services.hpp"
#include "support/saved_versions.hpp"
#include "support/test_app.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: store_saver ROOT FIRST\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::uint64_t n = std::stoull(argv[2]);

  kv::test::FakeFolders folders(root);
  kv::platform::KeyProtection protection(root / "data" / "protection.key");
  kv::platform::SystemClock clock;
  kv::platform::ProcessEnvironment environment;
  kv::Services services;
  services.folders = &folders;
  services.clock = &clock;
  services.environment = &environment;
  services.protection = &protection;
  kv::App app(std::move(services), kv::Endpoints::built_in());
  kv::setup_app(app);

  for (bool first = true;; first = false, ++n) {
    kv::update_store(app, [&](kv::StoreShape& store) { store = kv::test::saved_version(n); });
    if (first) {
      std::puts("ready");
      std::fflush(stdout);
    }
  }
}
