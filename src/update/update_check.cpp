/*
 * Decides where the update manifest comes from, fetches it within the manifest limits, and
 * compares its version with the built-in one; update_check turns the outcome into a command reply.
 */
#include "update/update_check.hpp"

#include "common/product.hpp"
#include "common/utf8.hpp"
#include "update/update_request.hpp"
#include "update/version_compare.hpp"

namespace kv {

std::string update_manifest_url(App& app) {
  auto configured = app.services().environment->get(kUpdateUrlVariable);
  // A set variable that is not valid UTF-8 is ignored, not rejected.
  if (configured && is_valid_utf8(*configured)) return *configured;
  return app.endpoints().cdn + kUpdateManifestPath;
}

Result<UpdateCheck> check_update(App& app, const UpdateLimits& limits) {
  auto body = fetch_update_body(update_manifest_url(app), limits.check, limits.manifest_bytes,
                                {"не удалось проверить обновления: ", "проверка обновлений: HTTP "});
  if (!body) return body.error();
  auto info = read_update_info(*body);
  if (!info) return make_error("error decoding response body: " + info.message());
  // available is true only for a strictly newer version; info is kept either way.
  const bool newer = is_newer_version(info->version, launcher_version());
  return UpdateCheck{newer, launcher_version(), std::move(*info)};
}

CommandReply update_check(CommandCall& call) {
  auto check = check_update(call.app());
  if (!check) return CommandReply::reject(check.message());
  return CommandReply::value(write_update_check(*check));
}

}  // namespace kv
