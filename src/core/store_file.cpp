#include "core/store_file.hpp"

#include <algorithm>

#include "platform/files.hpp"

namespace kv {

namespace {

bool is_blank(const std::string& text) {
  // ASCII white space plus the Unicode spaces that can appear in a pasted address.
  static const std::string_view kSpaces[] = {" ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0",
                                             "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
                                             "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
                                             "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
                                             "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
                                             "\xE3\x80\x80"};
  std::string_view rest = text;
  while (!rest.empty()) {
    auto match = std::find_if(std::begin(kSpaces), std::end(kSpaces),
                              [&](std::string_view space) { return rest.starts_with(space); });
    if (match == std::end(kSpaces)) return false;
    rest.remove_prefix(match->size());
  }
  return true;
}

}  // namespace

std::optional<StoreShape> load_store(const std::filesystem::path& path, platform::DataProtection& protection) {
  auto text = platform::read_file(path);
  if (!text) return std::nullopt;
  auto store = read_store(*text);
  if (!store) return std::nullopt;
  if (store->auth && protection.is_protected(store->auth->token)) {
    auto plain = protection.unprotect(store->auth->token);
    if (plain) store->auth->token = std::move(*plain);
    else store->auth.reset();
  }
  return std::move(*store);
}

void repair_store(StoreShape& store) {
  Settings& s = store.settings;
  if (store.lastVersion.empty()) store.lastVersion = default_last_version();
  if (s.authUrl.find("127.0.0.1") != std::string::npos || s.authUrl.find("localhost") != std::string::npos)
    s.authUrl = default_auth_url();
  if (s.memoryMb == 0) s.memoryMb = 4096;
  if (s.resolutionW == 0) s.resolutionW = 1920;
  if (s.resolutionH == 0) s.resolutionH = 1080;
  if (is_blank(s.serverAddress)) s.serverAddress = default_server_address();
  if (is_blank(s.authUrl)) s.authUrl = default_auth_url();
  if (s.scene.empty()) s.scene = default_scene();
}

std::string store_file_text(const StoreShape& store, platform::DataProtection& protection) {
  std::optional<AuthState> written = store.auth;
  if (written) {
    auto protected_token = protection.protect(written->token);
    // Never write the token in the clear: without protection the account is not kept.
    if (protected_token) written->token = std::move(*protected_token);
    else written.reset();
  }
  return json::dump_pretty(store_to_value(store, written));
}

void save_store(App& app, const std::filesystem::path& path, const StoreShape& store) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  (void)platform::write_file_atomic(path, store_file_text(store, *app.services().protection),
                                    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void setup_app(App& app) {
  StoreShape store = load_store(store_path(app), *app.services().protection).value_or(empty_store());
  repair_store(store);
  app.manage(std::make_unique<AppState>(std::move(store)));
}

}  // namespace kv
