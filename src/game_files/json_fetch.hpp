#pragma once
// GET requests with the launcher's error texts.
#include <chrono>
#include <cstdint>
#include <string>

#include "common/json_reader.hpp"
#include "common/result.hpp"
#include "game_files/http.hpp"

namespace kv {

// No document the launcher reads comes near this (the largest, an asset index, is under 1 MiB);
// a longer body is refused as it arrives instead of being held whole in memory.
inline constexpr std::uint64_t kLargestJsonDocument = std::uint64_t{16} << 20;

// A GET with the launcher's User-Agent, a limit for the whole request and the body bounded by
// kLargestJsonDocument.
http::RequestOptions launcher_fetch_options(std::chrono::seconds limit);
// The same with the 15 s of the JSON fetches.
http::RequestOptions json_fetch_options();

// Fetches `url` and parses the body of any status as one JSON document. Errors:
// the client's own text when it cannot be set up, "HTTP error: <error>" when no
// response came, "JSON error: <error>" for an unreadable or malformed body.
Result<json::Value> get_json(const std::string& url, const http::RequestOptions& options = json_fetch_options());

// The body of a 2xx reply; other replies are "HTTP <status> for <url>", also when their body
// could not be read. `send_prefix` and
// `body_prefix` go before the client's text when no reply came or its body could not be read.
Result<std::string> fetch_success_body(const std::string& url, const http::RequestOptions& options,
                                       const std::string& send_prefix = "", const std::string& body_prefix = "");

}  // namespace kv
