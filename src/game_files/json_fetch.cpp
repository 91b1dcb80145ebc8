#include "game_files/json_fetch.hpp"

namespace kv {

namespace {

std::string status_error(int status, const std::string& url) {
  return "HTTP " + http::status_text(status) + " for " + http::without_user_info(url);
}

// The reply of a GET, or its failure: the client's own text when it cannot be set up, else the
// prefix of the stage where it failed before the client's text. With `success_only` a reply
// outside 2xx is its status, whether or not its body could be read.
Result<http::Response> get_reply(const std::string& url, const http::RequestOptions& options,
                                 const std::string& send_prefix, const std::string& body_prefix,
                                 bool success_only) {
  http::Outcome outcome = http::get(url, options);
  if (outcome) {
    if (success_only && !http::is_success(outcome.response().status)) {
      return make_error(status_error(outcome.response().status, url));
    }
    return std::move(outcome.response());
  }
  const http::RequestError& error = outcome.error();
  if (error.stage == http::FailStage::client) return make_error(error.message);
  if (error.stage == http::FailStage::body && success_only && !http::is_success(error.status)) {
    return make_error(status_error(error.status, url));
  }
  return make_error((error.stage == http::FailStage::send ? send_prefix : body_prefix) + error.message);
}

}  // namespace

http::RequestOptions launcher_fetch_options(std::chrono::seconds limit) {
  http::RequestOptions options;
  options.total_timeout = limit;
  options.user_agent = http::kLauncherUserAgent;
  options.max_body = kLargestJsonDocument;
  return options;
}

http::RequestOptions json_fetch_options() { return launcher_fetch_options(std::chrono::seconds(15)); }

Result<json::Value> get_json(const std::string& url, const http::RequestOptions& options) {
  Result<http::Response> reply = get_reply(url, options, "HTTP error: ", "JSON error: ", false);
  if (!reply) return reply.error();
  Result<json::Value> parsed = json::parse_value(reply->body);
  if (!parsed) return make_error("JSON error: " + parsed.message());
  return parsed;
}

Result<std::string> fetch_success_body(const std::string& url, const http::RequestOptions& options,
                                       const std::string& send_prefix, const std::string& body_prefix) {
  Result<http::Response> reply = get_reply(url, options, send_prefix, body_prefix, true);
  if (!reply) return reply.error();
  return std::move(reply->body);
}

}  // namespace kv
