// Prepares one version against a local server and reports the wall time and the peak memory.
// Used by run_prepare.sh; run it once on an empty game folder (cold) and once more (warm).
// `prepare_bench --natives-classifier` prints the natives archive this build picks, so that the
// benchmark's version offers this system's natives.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/app.hpp"
#include "core/store_shape.hpp"
#include "game_files/prepare_version.hpp"
#include "platform/system_facts.hpp"

namespace {

// Progress events go nowhere; only their number is kept.
class CountingEvents final : public kv::platform::EventSink {
 public:
  bool emit(std::string_view, const std::string&) override {
    ++count;
    return true;
  }
  long count = 0;
};

int usage() {
  std::fprintf(stderr,
               "usage: prepare_bench <game folder> <server base URL> <version id>\n"
               "       prepare_bench --natives-classifier\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--natives-classifier") {
    const std::string_view classifier = kv::platform::kThisSystem.natives_classifier;
    std::printf("%.*s\n", static_cast<int>(classifier.size()), classifier.data());
    return 0;
  }
  if (argc != 4) return usage();
  const std::filesystem::path game = argv[1];
  const std::string base = argv[2];
  const std::string version = argv[3];

  kv::Endpoints endpoints = kv::Endpoints::built_in();
  endpoints.mojang_meta = base;
  endpoints.mojang_piston = base;
  endpoints.assets = base + "/objects";
  endpoints.cdn = base + "/cdn";

  CountingEvents events;
  kv::Services services;
  services.events = &events;
  kv::App app(services, endpoints);
  app.manage(std::make_unique<kv::AppState>(kv::empty_store()));

  const auto started = std::chrono::steady_clock::now();
  kv::Result<kv::PreparedVersion> prepared = kv::prepare_version(app, game, version);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!prepared) {
    std::fprintf(stderr, "prepare_version failed: %s\n", prepared.message().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds=%.3f maxrss_kb=%ld progress_events=%ld\n", seconds, usage.ru_maxrss, events.count);
  return 0;
}
