#pragma once
// One GET of the updater: its own client, both phases (the reply, then the body) bounded by the
// same limit, the body's length bounded, no header of the program's own, redirects followed. The network policy of the
// HTTP module applies: HTTPS, or plain HTTP to a loopback host only, for every hop.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "game_files/http.hpp"

namespace kv {

// How the failures of one request are worded; the client's and the body's errors are shown bare.
struct UpdateRequestTexts {
  std::string_view send_prefix;    // before the client's text when no reply came
  std::string_view status_prefix;  // before "<code> <reason>" for a status outside 200–299
};

http::RequestOptions update_request_options(std::chrono::milliseconds phase_limit, std::uint64_t max_body);

// The body of a 2xx reply, or the error worded by `texts`. A body longer than `max_body` is
// refused as it arrives, with the client's text.
Result<std::string> fetch_update_body(const std::string& url, std::chrono::milliseconds phase_limit,
                                      std::uint64_t max_body, const UpdateRequestTexts& texts);

}  // namespace kv
