#pragma once
// The update check: the CDN's manifest against the built-in version.
#include <chrono>
#include <cstdint>
#include <string>

#include "common/command_reply.hpp"
#include "common/result.hpp"
#include "core/app.hpp"
#include "core/command_call.hpp"
#include "core/new_executable.hpp"
#include "update/update_info.hpp"

namespace kv {

inline constexpr const char* kUpdateUrlVariable = "KELVARON_UPDATE_URL";
inline constexpr const char* kUpdateManifestPath = "/launcher/version.json";

// Each phase of an update request (the reply, then its body) has its own time limit, and each
// body a length no answer may pass: nothing endless is held in memory.
struct UpdateLimits {
  std::chrono::milliseconds check{std::chrono::seconds(10)};
  std::chrono::milliseconds download{std::chrono::seconds(600)};
  std::uint64_t manifest_bytes = std::uint64_t{1} << 20;
  std::uint64_t download_bytes = kLargestExecutable;
  std::chrono::milliseconds trial = kTrialBound;  // for the downloaded program to say who it is
};

// KELVARON_UPDATE_URL when set to valid UTF-8, used unchanged; else the CDN's manifest.
std::string update_manifest_url(App& app);

// Fetches the manifest and compares it. Errors: the client's text, "не удалось проверить
// обновления: <error>", "проверка обновлений: HTTP <code> <reason>", or the body's error.
Result<UpdateCheck> check_update(App& app, const UpdateLimits& limits = {});

// Command: replies the UpdateCheck, or rejects with the check's text.
CommandReply update_check(CommandCall& call);

}  // namespace kv
