/*
 * Implements the page commands for signing in, restoring and signing out the one stored account.
 * Each command takes a short locked copy of the auth URL and account, talks to the account API
 * with no lock held, and then writes the result back through update_store. Sign-in stores what a
 * successful reply names. Restore either stores a fixed offline identity, when the environment
 * asks for it, or checks the stored token with the server, refreshing or dropping the account.
 * Sign-out clears the account whatever the server says.
 */
#include "account/account_commands.hpp"

#include "account/account_api.hpp"
#include "common/utf8.hpp"
#include "common/white_space.hpp"
#include "core/store_file.hpp"

namespace kv {

namespace {

// A snapshot taken under the store lock, so that the network request that follows does not hold
// the lock.
struct StoredAccount {
  std::string auth_url;
  std::optional<AuthState> auth;
};

// The lock guard lives only inside this function; the copy is what later steps use, even if the
// store changes during the request.
StoredAccount copy_account(App& app) {
  auto store = app.state().store.lock();
  return {store->settings.authUrl, store->auth};
}

// Replaces (or removes) the stored account and saves, all under the store lock.
void store_account(App& app, const std::optional<AuthState>& auth) {
  update_store(app, [&](StoreShape& store) {
    replace_account(store, auth);
    // A signed-in nick also becomes the nickname setting; removing the account leaves that setting
    // as it was.
    if (auth) store.settings.nickname = auth->nick;
  });
}

CommandReply auth_reply(const std::optional<AuthState>& auth) {
  return CommandReply::value(json::dump_compact(auth_state_to_page_value(auth)));
}

// A success gives {"ok":true,"auth":...} and a failure gives {"ok":false,"error":"..."}; both are
// resolved values, not rejections, so the page reads the outcome from the object.
CommandReply login_result(const std::optional<AuthState>& auth, const std::string& error) {
  json::Value result = json::Value::object();
  result["ok"] = auth.has_value();
  if (auth) result["auth"] = auth_state_to_page_value(auth);
  else result["error"] = error;
  return CommandReply::value(json::dump_compact(result));
}

// Any value of the variable turns sign-in off, as long as it is valid UTF-8; an unset variable, or
// one with other bytes, keeps normal sign-in.
bool offline_requested(App& app) {
  auto value = app.services().environment->get(kNoAuthVariable);
  return value && is_valid_utf8(*value);
}

}  // namespace

// The fields are in the same order as in auth_login's AuthState: token, nick, uuid.
AuthState offline_identity() { return {"none", "Player", "00000000-0000-0000-0000-000000000000"}; }

// A missing or non-text argument rejects the call before any request is made; server and network
// failures come back through login_result instead.
CommandReply auth_login(CommandCall& call) {
  auto nick = call.text_arg("nick");
  if (!nick) return CommandReply::reject(nick.message());
  auto password = call.text_arg("password");
  if (!password) return CommandReply::reject(password.message());
  App& app = call.app();

  const std::string auth_url = copy_account(app).auth_url;
  // Only the nick is trimmed of white space; the password is sent exactly as typed.
  auto reply = post_json(auth_url, "auth/login", login_request(trim_white_space(*nick), *password));
  if (!reply) return login_result(std::nullopt, reply.message());
  if (!reply_ok(*reply)) {
    // The server's own "error" text is shown when it is a string; otherwise the fixed "wrong nick
    // or password" text is used.
    return login_result(std::nullopt, reply_has_text(*reply, "error") ? reply_text(*reply, "error") : kLoginRefused);
  }
  // Members missing from an ok reply become empty strings and are stored as they are.
  AuthState auth{reply_text(*reply, "token"), reply_text(*reply, "nick"), reply_text(*reply, "uuid")};
  store_account(app, auth);
  return login_result(auth, "");
}

CommandReply auth_restore(CommandCall& call) {
  App& app = call.app();
  // The offline identity replaces any stored account without asking the server.
  if (offline_requested(app)) {
    const AuthState offline = offline_identity();
    store_account(app, offline);
    return auth_reply(offline);
  }
  reopen_held_account(app);
  const StoredAccount stored = copy_account(app);
  if (!stored.auth) return CommandReply::null();

  auto reply = post_json(stored.auth_url, "auth/validate", token_request(stored.auth->token));
  // A network failure drops the stored account just as a refused token does.
  if (!reply || !reply_ok(*reply)) {
    store_account(app, std::nullopt);
    return CommandReply::null();
  }
  // The token is kept; only the nick and uuid are taken from the server's answer.
  AuthState refreshed{stored.auth->token, reply_text(*reply, "nick"), reply_text(*reply, "uuid")};
  store_account(app, refreshed);
  return auth_reply(refreshed);
}

CommandReply auth_logout(CommandCall& call) {
  App& app = call.app();
  const StoredAccount stored = copy_account(app);
  // Signing out on the server is a courtesy: the account goes whatever it answers.
  if (stored.auth) (void)post_json(stored.auth_url, "auth/logout", token_request(stored.auth->token));
  // The account is cleared even when the logout request failed.
  store_account(app, std::nullopt);
  return CommandReply::null();
}

}  // namespace kv
