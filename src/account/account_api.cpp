/*
 * Sends one JSON POST to the account API and turns the outcome into either a parsed reply or one
 * of a few fixed user-facing error texts. The reply readers then take members out of that reply
 * without throwing, and the request builders produce the compact bodies that callers pass to
 * post_json.
 */
#include "account/account_api.hpp"

#include "game_files/http.hpp"

namespace kv {

// Every trailing slash is dropped, so a base ending in "//" with path "auth/login" still gives
// base + "/api/auth/login" with exactly one slash between them.
std::string account_address(std::string_view base, std::string_view path) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + "/api/" + std::string(path);
}

Result<json::Value> post_json(std::string_view base, std::string_view path, std::string_view body,
                              const AccountLimits& limits) {
  http::RequestOptions options;
  options.follow_redirects = false;
  options.response_timeout = limits.response;
  options.body_timeout = limits.body;
  // Refusals come as JSON of an error status: they are read under the same bound.
  options.max_body = options.max_error_body = limits.max_body;
  http::Outcome outcome = http::post_json(account_address(base, path), body, options);
  // A failed request maps to a message by the stage it failed at: the HTTP client's own text,
  // "server unavailable" when the send failed, or "bad reply" when the body could not be read.
  if (!outcome) {
    switch (outcome.error().stage) {
      case http::FailStage::client: return make_error(outcome.message());
      case http::FailStage::send: return make_error(kAuthUnavailable);
      case http::FailStage::body: return make_error(kBadServerReply);
    }
  }
  // The status is not looked at: the account API answers refusals with JSON too.
  auto parsed = json::parse_value(outcome.response().body);
  // Text that is not JSON becomes the same "bad reply" error as a body that failed to arrive.
  if (!parsed) return make_error(kBadServerReply);
  return std::move(*parsed);
}

namespace {

// Gives a pointer into `reply`, valid only while `reply` lives; nullptr for a non-object reply or
// an absent key.
const json::Value* member(const json::Value& reply, std::string_view key) {
  if (!reply.is_object()) return nullptr;
  auto it = reply.find(std::string(key));
  return it == reply.end() ? nullptr : &*it;
}

}  // namespace

// A reply of {"ok":1} or {"ok":"true"} counts as refused, since only a boolean true passes.
bool reply_ok(const json::Value& reply) {
  const json::Value* ok = member(reply, "ok");
  return ok != nullptr && ok->is_boolean() && ok->get<bool>();
}

bool reply_has_text(const json::Value& reply, std::string_view key) {
  const json::Value* value = member(reply, key);
  return value != nullptr && value->is_string();
}

std::string reply_text(const json::Value& reply, std::string_view key) {
  // The member is looked up twice; a uuid sent as a number, for example, yields "".
  return reply_has_text(reply, key) ? member(reply, key)->get<std::string>() : std::string();
}

std::string token_request(std::string_view token) {
  json::Value body = json::Value::object();
  body["token"] = std::string(token);
  return json::dump_compact(body);
}

// dump_compact replaces bytes that are not UTF-8, so a nick or password with such bytes is sent
// altered rather than refused.
std::string login_request(std::string_view nick, std::string_view password) {
  json::Value body = json::Value::object();
  body["nick"] = std::string(nick);
  body["password"] = std::string(password);
  return json::dump_compact(body);
}

}  // namespace kv
