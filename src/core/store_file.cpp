#include "core/store_file.hpp"

#include <utility>

#include "common/white_space.hpp"
#include "core/temporary_leftovers.hpp"
#include "core/unreadable_file.hpp"
#include "platform/files.hpp"

namespace kv {

std::optional<StoreShape> load_store(const std::filesystem::path& path, platform::DataProtection& protection) {
  auto text = platform::read_file(path);
  if (!text) return std::nullopt;
  auto store = read_store(*text);
  if (!store) return std::nullopt;
  if (store->auth && protection.is_protected(store->auth->token)) {
    auto plain = protection.unprotect(store->auth->token);
    // Not opened now (the keyring locked or silent, another user's key): kept for a later run.
    if (plain) store->auth->token = std::move(*plain);
    else store->sealed_auth = std::exchange(store->auth, std::nullopt);
  }
  return std::move(*store);
}

void repair_store(StoreShape& store) {
  Settings& s = store.settings;
  if (store.lastVersion.empty()) store.lastVersion = default_last_version();
  if (s.authUrl.find("127.0.0.1") != std::string::npos || s.authUrl.find("localhost") != std::string::npos)
    s.authUrl = default_auth_url();
  if (s.memoryMb == 0) s.memoryMb = kDefaultMemoryMb;
  if (s.resolutionW == 0) s.resolutionW = kDefaultResolutionW;
  if (s.resolutionH == 0) s.resolutionH = kDefaultResolutionH;
  if (is_blank(s.serverAddress)) s.serverAddress = default_server_address();
  if (is_blank(s.authUrl)) s.authUrl = default_auth_url();
  if (s.scene.empty()) s.scene = default_scene();
}

std::string store_file_text(const StoreShape& store, platform::DataProtection& protection) {
  std::optional<AuthState> written = store.sealed_auth;
  if (store.auth) {
    // Never write the token in the clear: without protection the account is not kept, and
    // what the file held stays.
    auto protected_token = protection.protect(store.auth->token);
    if (protected_token) written = AuthState{std::move(*protected_token), store.auth->nick, store.auth->uuid};
  }
  return json::dump_pretty(store_to_value(store, written));
}

void save_store(App& app, const std::filesystem::path& path, const StoreShape& store) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  // A file that could not be loaded (a byte-order mark, 4096.0) still holds the player's account,
  // skin and backgrounds: kept aside, not erased by the first save.
  if (!set_aside_unreadable(app, path, [](std::string_view text) { return read_store(text).ok(); })) return;
  (void)platform::write_file_atomic(path, store_file_text(store, *app.services().protection),
                                    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void reopen_held_account(App& app) {
  const std::optional<AuthState> held = app.state().store.copy().sealed_auth;
  if (!held) return;
  auto plain = app.services().protection->unprotect(held->token);
  if (!plain) return;
  auto store = app.state().store.lock();
  // Unless a sign-in or a sign-out came meanwhile.
  if (store->auth || store->sealed_auth != held) return;
  store->auth = AuthState{std::move(*plain), held->nick, held->uuid};
  store->sealed_auth.reset();
}

void setup_app(App& app) {
  remove_leftover_temporaries(app);
  StoreShape store = load_store(store_path(app), *app.services().protection).value_or(empty_store());
  repair_store(store);
  app.manage(std::make_unique<AppState>(std::move(store)));
}

}  // namespace kv
