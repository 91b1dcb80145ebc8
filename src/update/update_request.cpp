/*
 * Performs one updater GET and turns its outcome into either the reply body or one error text.
 * update_request_options builds the client settings with one limit for both phases.
 * fetch_update_body sends the request and maps each failure stage to an error, adding the caller's
 * prefix for a send failure or a status outside 2xx.
 */
#include "update/update_request.hpp"

namespace kv {

http::RequestOptions update_request_options(std::chrono::milliseconds phase_limit, std::uint64_t max_body) {
  http::RequestOptions options;
  options.response_timeout = phase_limit;
  options.body_timeout = phase_limit;
  options.max_body = max_body;
  return options;
}

Result<std::string> fetch_update_body(const std::string& url, std::chrono::milliseconds phase_limit,
                                      std::uint64_t max_body, const UpdateRequestTexts& texts) {
  // Used both for a failure in the body stage and for a completed reply, so a bad status reads the
  // same whichever path reports it.
  auto status_error = [&](int status) { return make_error(std::string(texts.status_prefix) + http::status_text(status)); };
  http::Outcome outcome = http::get(url, update_request_options(phase_limit, max_body));
  if (!outcome) {
    const http::RequestError& error = outcome.error();
    switch (error.stage) {
      case http::FailStage::client: return make_error(error.message);
      case http::FailStage::send: return make_error(std::string(texts.send_prefix) + error.message);
      case http::FailStage::body:
        // The status is judged before the body is read.
        if (!http::is_success(error.status)) return status_error(error.status);
        return make_error(error.message);
    }
  }
  http::Response& response = outcome.response();
  if (!http::is_success(response.status)) return status_error(response.status);
  return std::move(response.body);
}

}  // namespace kv
