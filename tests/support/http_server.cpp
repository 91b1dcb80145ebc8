#include "support/http_server.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <stdexcept>

namespace kv::test {
namespace {

using std::chrono::milliseconds;

// A throw-away certificate for 127.0.0.1, signed by itself.
std::unique_ptr<httplib::Server> make_tls_server() {
  // A fresh P-256 key for each server.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("could not make a test certificate");
  // The version field counts from zero, so 2 means X.509 version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  // Valid from now for one day.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equals subject, making the certificate self-signed.
  X509_set_issuer_name(cert.get(), name);
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) throw std::runtime_error("could not sign a test certificate");
  return std::make_unique<httplib::SSLServer>(cert.get(), key.get());  // the server keeps its own references
}

}  // namespace

Reply Reply::text(std::string body, int status) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = "text/plain";
  return reply;
}

Reply Reply::json(std::string body, int status) {
  Reply reply = text(std::move(body), status);
  reply.content_type = "application/json";
  return reply;
}

// No body or content type; only the status and the Location header go out.
Reply Reply::redirect(std::string location, int status) {
  Reply reply;
  reply.status = status;
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

Reply Reply::trickle(std::string body, std::size_t pieces, milliseconds pause) {
  Reply reply;
  // Pieces round up: a 10-byte body in 3 pieces gives chunks of 4, 4 and 2; zero pieces is treated
  // as one, and an empty body still gets a chunk size of 1.
  reply.chunk_size = std::max<std::size_t>(1, (body.size() + pieces - 1) / std::max<std::size_t>(pieces, 1));
  reply.chunk_delay = pause;
  reply.body = std::move(body);
  return reply;
}

std::optional<std::string> SeenRequest::header(const std::string& name) const {
  auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

HttpServer::HttpServer(Scheme scheme)
    : server_(scheme == Scheme::https ? make_tls_server() : std::make_unique<httplib::Server>()),
      https_(scheme == Scheme::https) {
  // Sixteen worker threads let that many slow replies overlap, which max_in_flight then reports.
  server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  server_->set_keep_alive_timeout(1);
  server_->set_tcp_nodelay(true);  // headers and body go out in separate writes
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    handle("GET", request, response);
  });
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    handle("POST", request, response);
  });
  // The system picks a free port.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind a port");
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    // Lets the wait below end when listening stops at once instead of spinning for ever.
    listener_ended_ = true;
  });
  // stop() does nothing until the accept loop runs, so don't hand out the server before that.
  while (!server_->is_running() && !listener_ended_) std::this_thread::sleep_for(milliseconds(1));
}

HttpServer::~HttpServer() {
  // Set before stop so pauses in handler threads return false and providers give up, letting the
  // worker threads finish.
  stopping_ = true;
  server_->stop();
  thread_.join();
}

std::string HttpServer::url(const std::string& path) const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::get(const std::string& path, Reply reply) {
  get(path, [reply](const httplib::Request&) { return reply; });
}

void HttpServer::get(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Registering the same method and path again replaces the earlier handler; lookups match the
  // path exactly, not as a pattern.
  routes_[{"GET", path}] = std::move(handler);
}

void HttpServer::post(const std::string& path, Reply reply) {
  post(path, [reply](const httplib::Request&) { return reply; });
}

void HttpServer::post(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{"POST", path}] = std::move(handler);
}

// The count includes every method and paths with no route, since record runs before routing.
int HttpServer::count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = counts_.find(path);
  return found == counts_.end() ? 0 : found->second;
}

int HttpServer::max_in_flight() const {
  std::lock_guard lock(mutex_);
  return max_in_flight_;
}

std::vector<SeenRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void HttpServer::handle(const std::string& method, const httplib::Request& request, httplib::Response& response) {
  record(method, request);
  // The handler is copied out under the lock, so it runs without holding mutex_ and other requests
  // and route changes can proceed.
  std::optional<Handler> handler = route(method, request.path);
  Reply reply;
  try {
    // A missing route answers 404, and a handler that throws answers 500 with the exception's
    // message.
    reply = handler ? (*handler)(request) : Reply::text("not found", 404);
  } catch (const std::exception& e) {
    reply = Reply::text(e.what(), 500);
  }
  send(std::move(reply), response);
}

std::optional<Handler> HttpServer::route(const std::string& method, const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = routes_.find({method, path});
  if (found == routes_.end()) return std::nullopt;
  return found->second;
}

void HttpServer::record(const std::string& method, const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  ++counts_[request.path];
  seen_.push_back({method, request.path, request.body, request.headers});
  max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
}

void HttpServer::send(Reply reply, httplib::Response& response) {
  // A request counts as in flight until its whole reply has gone out, so the body is always
  // sent through a provider whose releaser runs after the last byte.
  auto answered = [this](bool) {
    std::lock_guard lock(mutex_);
    --in_flight_;
  };
  // With no provider set, nothing else would lower the in-flight count, so it is lowered here
  // before answering 503.
  if (!pause(reply.delay)) {
    answered(false);
    response.status = 503;
    return;
  }
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  auto body = std::make_shared<const std::string>(std::move(reply.body));
  if (reply.endless) {
    response.set_chunked_content_provider(
        reply.content_type,
        [this, body, gap = reply.chunk_delay, cap = reply.endless_cap](std::size_t offset, httplib::DataSink& sink) {
          // offset is the number of bytes sent so far, so the stream ends once the cap is reached;
          // the check falls on whole body repetitions.
          if (cap && offset >= *cap) {
            sink.done();
            return true;
          }
          if (!pause(gap) || !sink.write(body->data(), body->size())) return false;
          // Total across all endless replies this server has sent.
          endless_sent_ += body->size();
          return true;
        },
        answered);
    return;
  }
  // The full size is still announced, so a cut reply arrives short: with a 100-byte body and
  // cut_after 40, the connection closes after byte 40; a cut past the end is clamped.
  const std::size_t limit = std::min(reply.cut_after.value_or(body->size()), body->size());
  // A chunk size of 0 means one write of the whole body, and at least 1 byte for an empty body.
  const std::size_t piece = reply.chunk_size > 0 ? reply.chunk_size : std::max<std::size_t>(body->size(), 1);
  const milliseconds gap = reply.chunk_delay;
  response.set_content_provider(
      body->size(), reply.content_type,
      [this, body, limit, piece, gap, before = reply.before_piece](std::size_t offset, std::size_t length,
                                                                    httplib::DataSink& sink) {
        if (offset >= limit) return false;  // cut short: the connection is closed
        if (before) before(offset);
        if (!pause(gap)) return false;
        // With a piece of 4, 100 bytes asked for, a limit of 10 and an offset of 8, it writes 2
        // bytes.
        std::size_t count = std::min({piece, length, limit - offset});
        return sink.write(body->data() + offset, count);
      },
      answered);
}

// Sleeps in steps of at most 10 ms so a stopping server is noticed quickly; a zero period only
// reports whether the server is stopping.
bool HttpServer::pause(milliseconds period) const {
  auto until = std::chrono::steady_clock::now() + period;
  while (std::chrono::steady_clock::now() < until) {
    if (stopping_) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(milliseconds(10), until - std::chrono::steady_clock::now()));
  }
  return !stopping_;
}

}  // namespace kv::test
