#include "platform/qt/normal_mode.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "platform/instance.hpp"
#include "platform/linux/linux_services.hpp"
#include "platform/linux/web_engine_flags.hpp"
#include "webui/app_config.hpp"

namespace kv::platform {
namespace {

constexpr size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<webui::EmbeddedAssets> assets;
  std::optional<Result<webui::AppConfig>> result;
  std::string failure;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->result.emplace(webui::generate_context(std::move(*job->assets)));
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

// nullopt after the failure has been reported.
std::optional<webui::AppConfig> build_context() {
  ContextJob job{webui::embedded_assets(), std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, context_thread_main, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    std::fprintf(stderr, "fatal error: unable to create thread with 8MiB stack\n");
    return std::nullopt;
  }
  pthread_setname_np(thread, "gen-context");
  pthread_join(thread, nullptr);

  if (job.result && job.result->ok()) return std::move(*job.result).value();
  const std::string why = job.result ? job.result->message() : job.failure;
  std::fprintf(stderr, "error: the generated application context failed during creation: %s\n", why.c_str());
  return std::nullopt;
}

// Before anything of the launcher runs: a second start only asks the first to raise its window.
// nullopt for the first start, the exit code for a second one.
std::optional<int> claim_data_folder_or_end(std::unique_ptr<RaiseRequests>& raise_requests) {
  auto data_dir = LinuxFolders().app_data_dir();
  if (!data_dir) return std::nullopt;  // the store fails as before
  InstanceClaim claim = claim_data_folder(*data_dir);
  if (!claim.first) return 0;
  // Held until the process ends: what runs after the window (the helpers' end, the close-time
  // swap) still belongs to this launcher.
  static FolderLock held_for_life;
  held_for_life = std::move(claim.lock);
  raise_requests = std::move(claim.raise_requests);
  return std::nullopt;
}

}  // namespace

int run_normal_mode(int argc, char** argv, ShellHooks hooks) {
  std::unique_ptr<RaiseRequests> raise_requests;
  if (auto second = claim_data_folder_or_end(raise_requests)) return *second;
  auto config = build_context();
  if (!config) return 101;
  require_chromium_flags();  // the web engine reads them once, when it starts
  try {
    return run_shell(argc, argv, *config, std::move(hooks), raise_requests.get());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the application: %s\n", e.what());
    return 101;
  }
}

}  // namespace kv::platform
