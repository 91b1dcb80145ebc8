#pragma once
// The client of the community account API. Every account request goes through `post_json`.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_reader.hpp"
#include "common/result.hpp"

namespace kv {

inline constexpr const char* kAuthUnavailable = "Сервер авторизации недоступен.";
inline constexpr const char* kBadServerReply = "Некорректный ответ сервера.";

// A reply of the account API is a small JSON object; a longer body is a bad reply, refused as it
// arrives instead of being held whole in memory.
inline constexpr std::uint64_t kLargestAccountReply = std::uint64_t{1} << 20;

// The two phases of one request: obtaining the response (from the send) and reading its body;
// and the longest body read.
struct AccountLimits {
  std::chrono::milliseconds response{12000};
  std::chrono::milliseconds body{12000};
  std::uint64_t max_body = kLargestAccountReply;
};

// The base without its trailing slashes, then "/api/", then `path`.
std::string account_address(std::string_view base, std::string_view path);

// Posts `body` (compact JSON) to `path` under `base` and gives back the parsed reply of any
// status. Redirects are never followed, and the request goes only over HTTPS or to a loopback
// host, so a password or token never travels in the clear.
Result<json::Value> post_json(std::string_view base, std::string_view path, std::string_view body,
                              const AccountLimits& limits = {});

// Reading a reply: only a JSON object has members.
bool reply_ok(const json::Value& reply);                                   // `ok` is the literal true
std::string reply_text(const json::Value& reply, std::string_view key);    // a string member, else ""
bool reply_has_text(const json::Value& reply, std::string_view key);

// The request bodies, compact.
std::string token_request(std::string_view token);
std::string login_request(std::string_view nick, std::string_view password);

}  // namespace kv
