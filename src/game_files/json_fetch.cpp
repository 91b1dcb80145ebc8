#include "game_files/json_fetch.hpp"

namespace kv {

namespace {

// The reply of a GET, or its failure: the client's own text when it cannot be set up, else the
// prefix of the stage where it failed before the client's text.
Result<http::Response> get_reply(const std::string& url, const http::RequestOptions& options,
                                 const std::string& send_prefix, const std::string& body_prefix) {
  http::Outcome outcome = http::get(url, options);
  if (outcome) return std::move(outcome.response());
  const http::FailStage stage = outcome.error().stage;
  if (stage == http::FailStage::client) return make_error(outcome.message());
  return make_error((stage == http::FailStage::send ? send_prefix : body_prefix) + outcome.message());
}

}  // namespace

http::RequestOptions launcher_fetch_options(std::chrono::seconds limit) {
  http::RequestOptions options;
  options.total_timeout = limit;
  options.user_agent = http::kLauncherUserAgent;
  return options;
}

http::RequestOptions json_fetch_options() { return launcher_fetch_options(std::chrono::seconds(15)); }

Result<json::Value> get_json(const std::string& url, const http::RequestOptions& options) {
  Result<http::Response> reply = get_reply(url, options, "HTTP error: ", "JSON error: ");
  if (!reply) return reply.error();
  Result<json::Value> parsed = json::parse_value(reply->body);
  if (!parsed) return make_error("JSON error: " + parsed.message());
  return parsed;
}

Result<std::string> fetch_success_body(const std::string& url, const http::RequestOptions& options,
                                       const std::string& send_prefix, const std::string& body_prefix) {
  Result<http::Response> reply = get_reply(url, options, send_prefix, body_prefix);
  if (!reply) return reply.error();
  if (!http::is_success(reply->status)) return make_error("HTTP " + http::status_text(reply->status) + " for " + url);
  return std::move(reply->body);
}

}  // namespace kv
