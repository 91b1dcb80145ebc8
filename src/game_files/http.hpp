#pragma once
// Blocking HTTP requests on libcurl with the launcher's network policy:
// HTTPS only, except to loopback hosts, for the request and every redirect;
// certificate checks always on; each request with its own time limits.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/result.hpp"

namespace kv::http {

using std::chrono::milliseconds;

inline constexpr const char* kLauncherUserAgent = "KelvaronLauncher/1.0";
inline constexpr int kMaxRedirects = 10;
// No real error page comes near this; an endless one would otherwise be held whole in memory.
inline constexpr std::uint64_t kLargestErrorBody = std::uint64_t{1} << 20;

// Receives the body of a 2xx response piece by piece instead of Response::body.
// An error stops the transfer and becomes the request's error text, unchanged.
using BodySink = std::function<Status(std::string_view chunk)>;

// The least a transfer must receive: at least `bytes_per_second` × `window` in every stretch of
// `window` (waiting for the reply included). Off when either is zero. Unlike a limit on the whole
// request, a large file on a slow line still completes; only a stalled or trickling one fails.
struct ThroughputFloor {
  std::uint64_t bytes_per_second = 0;
  milliseconds window{0};
};

struct RequestOptions {
  // GET follows up to kMaxRedirects redirects when set; POST never follows.
  bool follow_redirects = true;
  // Every limit is off when zero.
  milliseconds connect_timeout{0};   // reaching the server (TCP and TLS)
  milliseconds total_timeout{0};     // the whole request, redirects and body included
  milliseconds response_timeout{0};  // from the send until the final status and headers
  milliseconds body_timeout{0};      // from the end of the headers until the end of the body
  milliseconds idle_timeout{0};      // any stretch without received data, connecting included
  std::string user_agent;            // empty: no User-Agent header
  std::size_t receive_buffer = 0;    // bytes libcurl reads at a time; 0: its default (16 KiB)
  std::optional<std::uint64_t> max_body;  // a longer body is refused as it arrives; none: no limit
  // The same for the body of a status outside 200–299 (redirects included), whatever max_body is.
  std::optional<std::uint64_t> max_error_body = kLargestErrorBody;
  ThroughputFloor floor;
  BodySink body_sink;                // optional
  const std::atomic<bool>* cancel = nullptr;  // when it turns true the transfer stops
};

struct Response {
  int status = 0;
  std::string final_url;    // the address that answered, after redirects
  std::string body;         // empty when the body went to the sink
  std::uint64_t body_bytes = 0;
};

// Where a request failed; callers word their own errors by it.
enum class FailStage {
  client,  // the HTTP client could not be set up
  send,    // no response: bad or refused address, connection, TLS, redirects, limit before the reply
  body,    // a response arrived but its body could not be read in full or was refused by the sink
};

struct RequestError {
  FailStage stage = FailStage::send;
  std::string message;
  int status = 0;  // the response's status when stage is body
};

// A Response or a RequestError.
class [[nodiscard]] Outcome {
 public:
  Outcome(Response response) : data_(std::move(response)) {}
  Outcome(RequestError error) : data_(std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  Response& response() { return std::get<0>(data_); }
  const Response& response() const { return std::get<0>(data_); }
  const RequestError& error() const { return std::get<1>(data_); }
  const std::string& message() const { return error().message; }

 private:
  std::variant<Response, RequestError> data_;
};

// One connection-keeping client; a download worker reuses it between requests.
// Not thread-safe: one thread at a time.
class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Outcome get(const std::string& url, const RequestOptions& options);
  // Posts `json_body` as "application/json"; redirects are not followed.
  Outcome post_json(const std::string& url, std::string_view json_body, const RequestOptions& options);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One request on a client of its own.
Outcome get(const std::string& url, const RequestOptions& options);
Outcome post_json(const std::string& url, std::string_view json_body, const RequestOptions& options);

// The status code, a blank and its standard reason phrase ("404 Not Found"),
// or "<unknown status code>" in place of the phrase.
std::string status_text(int status);
inline bool is_success(int status) { return status >= 200 && status <= 299; }

// `text` with the user information ("user:password@") of every address in it left out: an address
// may carry a password, and no error text or log line may show it. Every text of this module that
// names an address goes through it; so must every caller's own text that names one.
std::string without_user_info(std::string_view text);

// Whether the policy lets a request go to `url`: http or https, plain http only to a loopback host.
// The error names the reason.
Status check_url_allowed(const std::string& url);

}  // namespace kv::http
