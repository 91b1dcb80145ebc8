/*
 * Runs blocking GET and JSON POST requests through one reusable libcurl easy handle, following
 * redirects here so each target passes check_url_allowed first. Each request builds a Transfer
 * that the header, body and progress callbacks share: on_header tracks the status and where the
 * final headers end, on_body bounds and routes the body, and on_progress applies cancellation,
 * timeouts and the throughput floor. perform_hops runs one run_hop per redirect and turns
 * libcurl's code plus the Transfer's recorded reason into a Response or RequestError. perform then
 * strips user information from the error text.
 */
#include "game_files/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "common/ascii.hpp"

namespace kv::http {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl wants one initialisation per process before any handle; a function-local
// static makes it happen once, safely, on first use.
bool curl_ready() {
  // A failed global init is kept, so every later Impl gets no handle and its requests fail at the
  // client stage.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Lower-cases only the head of `text`, so `prefix` must already be lower case, as "location:" is.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_lowercase(text.substr(0, prefix.size())) == prefix;
}

// Drops the CR LF that ends each header line, so the blank line closing a header block trims to
// empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A dotted-quad IPv4 address in 127.0.0.0/8.
bool is_loopback_ipv4(std::string_view host) {
  int parts[4];
  for (int i = 0; i < 4; ++i) {
    std::size_t end = i < 3 ? host.find('.') : host.size();
    if (end == std::string_view::npos || end == 0 || end > 3) return false;
    std::string_view part = host.substr(0, end);
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
    if (ec != std::errc() || ptr != part.data() + part.size() || parts[i] > 255) return false;
    host.remove_prefix(i < 3 ? end + 1 : end);
  }
  return parts[0] == 127;
}

bool is_loopback_host(std::string_view host) {
  // Lower-cased so host comparison ignores case; IPv6 loopback counts only in the two bracketed
  // spellings listed.
  std::string name = ascii_lowercase(host);
  if (name == "localhost") return true;
  if (name == "[::1]" || name == "[0:0:0:0:0:0:0:1]") return true;
  return is_loopback_ipv4(name);
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

// Uses libcurl's own URL parser, so the policy reads scheme and host as the transfer will. A URL
// it rejects, or one without a scheme, yields nullopt; a missing host becomes empty, which no
// loopback test accepts.
std::optional<UrlParts> parse_url(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Copies each part into a std::string and releases libcurl's buffer with curl_free.
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(parsed.get(), which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
  };
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!scheme) return std::nullopt;
  return UrlParts{ascii_lowercase(*scheme), host.value_or("")};
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Reads the number after the first blank: "HTTP/1.1 404 Not Found" gives 404. With no digits there
// it stays 0, which on_header treats like a 1xx and ignores.
int parse_status_line(std::string_view line) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  int status = 0;
  std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
  return status;
}

// What one request knows while libcurl runs it; the callbacks fill it in.
struct Transfer {
  // Held by reference; the caller's options stay alive because the request blocks until done.
  const RequestOptions& options;
  bool follow = false;
  // Set once per request, not per hop, so response_timeout and the total budget span every
  // redirect.
  Clock::time_point started = Clock::now();
  Clock::time_point last_data = started;
  // Everything received, every hop and headers included, and the mark the floor last checked.
  std::uint64_t received = 0;
  // floor_mark and floor_since open the current floor stretch; below_floor moves both forward when
  // a stretch brings enough.
  std::uint64_t floor_mark = 0;
  Clock::time_point floor_since = started;

  // The current hop (one hop per redirect).
  int status = 0;
  bool has_location = false;
  bool redirecting = false;   // this hop's reply is a redirect that will be followed
  bool headers_done = false;  // the final reply's headers are complete; the body phase runs
  // When the final headers ended; body_timeout counts from here.
  Clock::time_point body_started;
  // Holds the body unless a sink takes it; with a sink it still holds any non-2xx body.
  std::string body;
  std::uint64_t body_bytes = 0;
  // sink_error is the sink's own text, reported unchanged at the body stage; abort_reason is the
  // text of the limit, timeout or cancel a callback stopped for.
  std::optional<std::string> sink_error;
  std::optional<std::string> abort_reason;

  // Clears only per-hop state before each hop; clocks and the received tally stay, so timeouts and
  // the floor carry across redirects.
  void start_hop() {
    status = 0;
    has_location = redirecting = headers_done = false;
    body.clear();
    body_bytes = 0;
  }

  // The longest body this hop may have: error pages and redirects have their own bound.
  std::optional<std::uint64_t> body_limit() const {
    const std::optional<std::uint64_t>& limit = options.max_body;
    const std::optional<std::uint64_t>& error_limit = options.max_error_body;
    // With max_body 16 MiB and max_error_body 1 MiB, a 200 gets 16 MiB while a 404 or a redirect's
    // body gets 1 MiB. With no max_body a 404 still gets 1 MiB; with no error bound every status
    // gets max_body.
    if ((is_success(status) && !redirecting) || !error_limit) return limit;
    return limit ? std::min(*limit, *error_limit) : *error_limit;
  }

  // Every header or body byte refreshes the idle clock and feeds the floor's tally.
  void arrived(std::size_t length) {
    last_data = Clock::now();
    received += length;
  }
};

std::string longer_than(std::uint64_t limit) {
  return "response body longer than " + std::to_string(limit) + " bytes";
}

// Whole seconds print as seconds: 5000 ms gives "5 s", 1500 ms gives "1500 ms".
std::string duration_text(milliseconds span) {
  if (span.count() % 1000 == 0) return std::to_string(span.count() / 1000) + " s";
  return std::to_string(span.count()) + " ms";
}

// libcurl passes one header line per call, status line and closing blank line included, for every
// reply of every hop. A status line opens a block, and the blank line decides it only when the
// status is at least 200.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  std::string_view line(data, length);
  t.arrived(length);
  if (line.starts_with("HTTP/")) {
    t.status = parse_status_line(line);
    // A Location seen in an earlier block, such as a 1xx, must not count for this one.
    t.has_location = false;
  } else if (trim(line).empty()) {
    if (t.status >= 200) {  // 1xx replies are followed by the real one
      // Followed only when following is on, the status is one of the five redirect codes and a
      // non-empty Location came; a 301 without Location becomes the final reply.
      if (t.follow && is_redirect_status(t.status) && t.has_location) {
        t.redirecting = true;
      } else {
        t.headers_done = true;
        // Takes the arrival time of this blank line, which arrived() has just recorded.
        t.body_started = t.last_data;
      }
    }
  } else if (starts_with_ci(line, "location:") && !trim(line.substr(9)).empty()) {
    t.has_location = true;
  }
  return length;
}

// Returning less than the chunk length makes libcurl end the transfer with CURLE_WRITE_ERROR,
// which hop_failure turns into the recorded reason.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  t.arrived(length);
  const std::optional<std::uint64_t> limit = t.body_limit();
  // Checked before anything is stored, so a body can reach its limit but never pass it: with a
  // limit of 100 and 90 taken, a 10-byte chunk passes and an 11-byte one stops the transfer.
  if (limit && t.body_bytes + length > *limit) {
    t.abort_reason = longer_than(*limit);
    return 0;
  }
  t.body_bytes += length;
  // A redirect's body counts against its bound but is kept nowhere.
  if (t.redirecting) return length;
  // Exceptions from the sink or from growing the string must not cross libcurl's C frames, so they
  // become a sink error.
  try {
    // Only a 2xx body goes to the sink; any other body lands in `body`, so an error page stays
    // readable.
    if (t.options.body_sink && is_success(t.status)) {
      Status written = t.options.body_sink(std::string_view(data, length));
      if (!written) {
        t.sink_error = written.message();
        return 0;
      }
    } else {
      t.body.append(data, length);
    }
  } catch (const std::exception& e) {
    t.sink_error = e.what();
    return 0;
  }
  return length;
}

// Checked stretch by stretch: each `window` must bring its share, or the transfer ends.
bool below_floor(Transfer& t, Clock::time_point now) {
  const ThroughputFloor& floor = t.options.floor;
  // Nothing is judged until a full window has passed since the stretch began. With 1000 bytes/s
  // and a 5000 ms window, each stretch must bring 5000 bytes, headers included.
  if (floor.bytes_per_second == 0 || floor.window.count() <= 0 || now - t.floor_since < floor.window) return false;
  const std::uint64_t wanted = floor.bytes_per_second * static_cast<std::uint64_t>(floor.window.count()) / 1000;
  if (t.received - t.floor_mark < wanted) {
    t.abort_reason = "transfer slower than " + std::to_string(floor.bytes_per_second) + " bytes/s for " +
                     duration_text(floor.window);
    return true;
  }
  // A stretch that met the floor opens the next one here, so the check runs window by window, not
  // as a running average.
  t.floor_mark = t.received;
  t.floor_since = now;
  return false;
}

// libcurl calls this repeatedly during the transfer, also while no data flows, which is what lets
// stalls be caught; a nonzero return ends it with CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  const RequestOptions& o = t.options;
  auto now = Clock::now();
  // A limit of zero or less is off.
  auto past = [&](milliseconds limit, Clock::time_point since) { return limit.count() > 0 && now - since > limit; };
  // Checked first, so a cancelled request reports the cancel even when a timeout has also passed.
  if (o.cancel && o.cancel->load()) {
    t.abort_reason = "request cancelled";
    return 1;
  }
  // Before the final headers, response_timeout counts from the request's start across all hops;
  // after them, body_timeout counts from the end of the headers; idle_timeout applies throughout.
  if (past(o.idle_timeout, t.last_data) || (!t.headers_done && past(o.response_timeout, t.started)) ||
      (t.headers_done && past(o.body_timeout, t.body_started))) {
    t.abort_reason = "operation timed out";
    return 1;
  }
  return below_floor(t, now) ? 1 : 0;
}

std::string sending_error(const std::string& url, std::string_view detail) {
  return "error sending request for url (" + url + "): " + std::string(detail);
}

std::string redirect_error(const std::string& url, std::string_view detail) {
  return "error following redirect for url (" + url + "): " + std::string(detail);
}

}  // namespace

// Owns the easy handle a Client reuses between requests; error_text is the buffer libcurl writes
// its failure message into. A null handle makes every request fail at the client stage.
struct Client::Impl {
  CURL* handle = nullptr;
  char error_text[CURL_ERROR_SIZE] = {};

  Impl() {
    if (curl_ready()) handle = curl_easy_init();
  }
  ~Impl() {
    if (handle) curl_easy_cleanup(handle);
  }

  Outcome perform(const std::string& url, const RequestOptions& options, const std::string* post_body);
  Outcome perform_hops(const std::string& url, const RequestOptions& options, const std::string* post_body);
  CURLcode run_hop(const std::string& url, Transfer& t, const std::string* post_body);
  RequestError hop_failure(const std::string& url, CURLcode code, const Transfer& t) const;
  std::optional<std::string> redirect_target() const;
};

// Every text of a failure passes here: the address, a redirect's target and libcurl's own words
// may all name the address with its password.
Outcome Client::Impl::perform(const std::string& url, const RequestOptions& options, const std::string* post_body) {
  Outcome outcome = perform_hops(url, options, post_body);
  if (outcome) return outcome;
  RequestError error = outcome.error();
  error.message = without_user_info(error.message);
  return error;
}

Outcome Client::Impl::perform_hops(const std::string& url, const RequestOptions& options,
                                   const std::string* post_body) {
  if (!handle) return RequestError{FailStage::client, "error building HTTP client: libcurl could not be initialised"};
  // The first address is checked before any connection; each redirect target is checked below the
  // same way.
  if (Status allowed = check_url_allowed(url); !allowed) {
    return RequestError{FailStage::send, sending_error(url, allowed.message())};
  }
  Transfer t{options};
  // POST never follows, whatever follow_redirects says; a redirect reply to it becomes the final
  // response.
  t.follow = post_body == nullptr && options.follow_redirects;
  std::string hop_url = url;
  // `redirects` counts redirects already followed: hops 0 to 9 may each follow one, so at most
  // kMaxRedirects (10) are followed and an eleventh redirect reply fails.
  for (int redirects = 0;; ++redirects) {
    CURLcode code = run_hop(hop_url, t, post_body);
    if (code != CURLE_OK) return hop_failure(hop_url, code, t);
    // Any reply that is not a followed redirect ends the request with its status; callers judge
    // non-2xx statuses themselves.
    if (!t.redirecting) return Response{t.status, hop_url, std::move(t.body), t.body_bytes};

    // libcurl's absolute form of the Location target, relative ones resolved against this hop.
    std::optional<std::string> next = redirect_target();
    if (!next) return RequestError{FailStage::send, redirect_error(hop_url, "invalid redirect location")};
    // This error names the first address; the others name the hop that failed.
    if (redirects == kMaxRedirects) return RequestError{FailStage::send, redirect_error(url, "too many redirects")};
    if (Status allowed = check_url_allowed(*next); !allowed) {
      return RequestError{FailStage::send, redirect_error(hop_url, "redirect to " + *next + " refused: " + allowed.message())};
    }
    hop_url = std::move(*next);
  }
}

CURLcode Client::Impl::run_hop(const std::string& url, Transfer& t, const std::string* post_body) {
  const RequestOptions& o = t.options;
  // Cleared first so a redirect's status and body never reach the next hop.
  t.start_hop();
  curl_easy_reset(handle);  // keeps the connection cache
  // Cleared so a message left from an earlier hop is not reported for a failure that writes none.
  error_text[0] = '\0';
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Limits both the request and anything libcurl might follow to http and https; the loopback rule
  // for plain http lives in check_url_allowed.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, each target checked first
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals, such as for timeouts during name resolution.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Loopback addresses bypass any configured proxy.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
  // A proxy's CONNECT reply headers are not passed to on_header, so its status line cannot be
  // taken for the server's.
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
  // libcurl calls no progress function unless this is off; on_progress carries cancel, timeouts
  // and the floor.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  if (o.connect_timeout.count() > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
  if (o.total_timeout.count() > 0) {
    // The whole-request budget spans every hop: with total_timeout 15 s and 4 s spent, this hop
    // gets 11000 ms; with none left it fails as a timeout before starting.
    auto left = std::chrono::duration_cast<milliseconds>(o.total_timeout - (Clock::now() - t.started));
    if (left.count() <= 0) return CURLE_OPERATION_TIMEDOUT;
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  }
  if (!o.user_agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, o.user_agent.c_str());
  if (o.receive_buffer > 0) curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(o.receive_buffer));

  // The header list must outlive curl_easy_perform; it is freed when this function returns.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  if (post_body) {
    curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
    if (list) list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
    headers.reset(list);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    // libcurl reads the body from post_body's buffer during the transfer, so the string must live
    // until perform returns.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post_body->data());
  } else {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  }
  return curl_easy_perform(handle);
}

RequestError Client::Impl::hop_failure(const std::string& url, CURLcode code, const Transfer& t) const {
  // A sink's failure is reported as its own text, at the body stage with the reply's status.
  if (code == CURLE_WRITE_ERROR && t.sink_error) return RequestError{FailStage::body, *t.sink_error, t.status};
  std::string detail;
  // Otherwise, in order: the callback's own reason for an abort or refused write, a plain timeout
  // text, then libcurl's buffered message or its generic text for the code.
  if ((code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_WRITE_ERROR) && t.abort_reason) {
    detail = *t.abort_reason;
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    detail = "operation timed out";
  } else {
    detail = error_text[0] ? error_text : curl_easy_strerror(code);
  }
  // Whether the final headers had ended decides body or send stage; the body stage carries the
  // status, which fetch_success_body uses for non-2xx replies.
  if (t.headers_done) {
    return RequestError{FailStage::body, "error reading response body from url (" + url + "): " + detail, t.status};
  }
  return RequestError{FailStage::send, sending_error(url, detail)};
}

// nullopt when libcurl found no usable redirect target in the reply.
std::optional<std::string> Client::Impl::redirect_target() const {
  char* target = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target) return std::nullopt;
  return std::string(target);
}

Client::Client() : impl_(std::make_unique<Impl>()) {}
Client::~Client() = default;

Outcome Client::get(const std::string& url, const RequestOptions& options) {
  return impl_->perform(url, options, nullptr);
}

Outcome Client::post_json(const std::string& url, std::string_view json_body, const RequestOptions& options) {
  // Copied because perform takes the body as a string pointer, whose presence also marks the
  // request as POST.
  std::string body(json_body);
  return impl_->perform(url, options, &body);
}

// Each call makes and destroys its own Client, so no connection is reused between calls.
Outcome get(const std::string& url, const RequestOptions& options) {
  return Client().get(url, options);
}

Outcome post_json(const std::string& url, std::string_view json_body, const RequestOptions& options) {
  return Client().post_json(url, json_body, options);
}

std::string without_user_info(std::string_view text) {
  // Where an address's authority ends: its path, query or fragment, or the text around it.
  constexpr std::string_view kAuthorityEnd = "/?#\\ \t\r\n()<>\"'";
  std::string shown;
  shown.reserve(text.size());
  while (true) {
    const std::size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) break;
    shown.append(text.substr(0, scheme_end + 3));
    text.remove_prefix(scheme_end + 3);
    // With no terminator after it, the authority runs to the end of the text.
    std::string_view authority = text.substr(0, std::min(text.find_first_of(kAuthorityEnd), text.size()));
    // The host follows the last "@": a password may hold one unescaped.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) text.remove_prefix(at + 1);
  }
  shown.append(text);
  return shown;
}

Status check_url_allowed(const std::string& url) {
  std::optional<UrlParts> parts = parse_url(url);
  if (!parts) return make_error("invalid URL");
  if (parts->scheme == "https") return {};
  if (parts->scheme != "http") return make_error("the scheme `" + parts->scheme + "` is not allowed");
  if (!is_loopback_host(parts->host)) return make_error("plain HTTP is allowed only to loopback hosts");
  return {};
}

std::string status_text(int status) {
  static constexpr std::pair<int, const char*> kReasons[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"},
      {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
      {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
      {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
      {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {425, "Too Early"},
      {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
      {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  // An unlisted code keeps the placeholder: 299 gives "299 <unknown status code>".
  const char* reason = "<unknown status code>";
  for (const auto& [code, phrase] : kReasons) {
    if (code == status) reason = phrase;
  }
  return std::to_string(status) + " " + reason;
}

}  // namespace kv::http
