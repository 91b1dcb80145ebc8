#pragma once
// A loopback HTTP(S) server for tests: fixed or computed replies per path, slow, delayed or
// cut-short bodies, redirects, and a record of what it received.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kv::test {

// What a route answers.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};        // wait before the status line
  std::size_t chunk_size = 0;                // 0: the body in one piece; else pieces of this size,
  std::chrono::milliseconds chunk_delay{0};  // each after this pause
  std::optional<std::size_t> cut_after;      // announce the whole length, send this many bytes, close
  bool endless = false;                      // the body over and over, chunked, until the client stops,
                                             // each piece after `chunk_delay`; with `endless_cap`
  std::optional<std::size_t> endless_cap;    // ends once this many bytes are out
  std::function<void(std::size_t offset)> before_piece;  // runs before each piece goes out

  static Reply text(std::string body, int status = 200);
  static Reply json(std::string body, int status = 200);
  static Reply redirect(std::string location, int status = 302);
  // A body sent in `pieces` parts with `pause` before each.
  static Reply trickle(std::string body, std::size_t pieces, std::chrono::milliseconds pause);
};

struct SeenRequest {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
  // The value of a header, or nothing when it was not sent.
  std::optional<std::string> header(const std::string& name) const;
};

using Handler = std::function<Reply(const httplib::Request&)>;

class HttpServer {
 public:
  enum class Scheme { http, https };  // https: a fresh self-signed certificate no client trusts

  explicit HttpServer(Scheme scheme = Scheme::http);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "") const;

  // Routes match the request path exactly (without the query). Unknown paths answer 404.
  void get(const std::string& path, Reply reply);
  void get(const std::string& path, Handler handler);
  void post(const std::string& path, Reply reply);
  void post(const std::string& path, Handler handler);

  // Requests received for `path` (any method), counted when they arrive.
  int count(const std::string& path) const;
  // The most requests that were being answered at the same time.
  int max_in_flight() const;
  // The body bytes of endless replies handed to the connection so far.
  std::size_t endless_bytes_sent() const { return endless_sent_; }
  std::vector<SeenRequest> requests() const;

 private:
  void handle(const std::string& method, const httplib::Request& request, httplib::Response& response);
  std::optional<Handler> route(const std::string& method, const std::string& path) const;
  void record(const std::string& method, const httplib::Request& request);
  void send(Reply reply, httplib::Response& response);
  // Sleeps unless the server is stopping; false when it is.
  bool pause(std::chrono::milliseconds period) const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool https_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> listener_ended_{false};
  std::atomic<std::size_t> endless_sent_{0};

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::map<std::string, int> counts_;
  std::vector<SeenRequest> seen_;
  int in_flight_ = 0;
  int max_in_flight_ = 0;
};

}  // namespace kv::test
