#include "game_files/json_fetch.hpp"

namespace kv {

http::RequestOptions json_fetch_options() {
  http::RequestOptions options;
  options.total_timeout = std::chrono::seconds(15);
  options.user_agent = http::kLauncherUserAgent;
  return options;
}

Result<json::Value> get_json(const std::string& url, const http::RequestOptions& options) {
  http::Outcome outcome = http::get(url, options);
  if (!outcome) {
    switch (outcome.error().stage) {
      case http::FailStage::client: return make_error(outcome.message());
      case http::FailStage::send: return make_error("HTTP error: " + outcome.message());
      case http::FailStage::body: return make_error("JSON error: " + outcome.message());
    }
  }
  Result<json::Value> parsed = json::parse_value(outcome.response().body);
  if (!parsed) return make_error("JSON error: " + parsed.message());
  return parsed;
}

}  // namespace kv
