/*
 * Tests the account HTTP helpers: account_address joins a base and a path under "/api/", post_json
 * sends a JSON body and sorts what comes back into a parsed reply, kBadServerReply or
 * kAuthUnavailable, and reply_ok, reply_text and reply_has_text read members of that parsed value.
 * Each network case starts a local test::HttpServer, registers canned replies per path, calls
 * post_json against server.url() and then checks the requests the server recorded. AccountLimits
 * values shrink the time and size bounds so that the time-limit and size-bound cases stay quick.
 */
#include "account/account_api.hpp"

#include <gtest/gtest.h>

#include "game_files/http.hpp"
#include "support/http_server.hpp"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using test::Reply;

// Short limits keep the waits of the time-limit cases small.
constexpr AccountLimits kShort{300ms, 300ms};

// Trailing slashes of the base, however many, are stripped before "/api/" and the path are added,
// while a base path such as "/base" stays; an empty base gives a bare path.
TEST(AccountAddress, TrailingSlashesGoAndTheBasePathStays) {
  const struct {
    const char* base;
    const char* path;
    const char* address;
  } cases[] = {
      {"https://a.example", "auth/login", "https://a.example/api/auth/login"},
      {"https://a.example/", "auth/login", "https://a.example/api/auth/login"},
      {"https://a.example///", "auth/login", "https://a.example/api/auth/login"},
      {"https://a.example/base/", "auth/validate", "https://a.example/base/api/auth/validate"},
      {"", "auth/logout", "/api/auth/logout"},
  };
  // Streaming c.base names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(account_address(c.base, c.path), c.address) << c.base;
}

TEST(PostJson, SendsTheBodyUnchangedAsJsonWithoutUserAgent) {
  HttpServer server;
  server.post("/base/api/auth/login", Reply::json(R"({"ok":true})"));
  const std::string body = R"({"nick":"Ник","password":" p w "})";
  // The base "/base//" ends in two slashes, so the registered reply only answers if both are
  // stripped and the request reaches "/base/api/auth/login".
  auto reply = post_json(server.url("/base//"), "auth/login", body);
  ASSERT_TRUE(reply) << reply.message();
  EXPECT_TRUE(reply_ok(*reply));
  const auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, body);
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  // The header must be absent, not merely empty.
  EXPECT_FALSE(seen.header("User-Agent"));
}

// A JSON body is the reply whatever its status (401, 500) and even when it is an array; a body
// that is not whole JSON (HTML, empty or cut short) is kBadServerReply.
TEST(PostJson, AnyStatusWithJsonIsTheReplyAndOtherBodiesAreBadReplies) {
  HttpServer server;
  server.post("/api/refused", Reply::json(R"({"ok":false,"error":"Бан"})", 401));
  server.post("/api/broken", Reply::json(R"({"ok":false})", 500));
  server.post("/api/array", Reply::json("[1,2]"));
  server.post("/api/html", Reply::text("<html>oops</html>"));
  server.post("/api/empty", Reply::text(""));
  Reply cut = Reply::json(R"({"ok":true,"token":"abcdef"})");
  // The body ends after six bytes, so what arrives cannot parse as JSON.
  cut.cut_after = 6;
  server.post("/api/cut", cut);

  auto refused = post_json(server.url(), "refused", "{}");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(reply_ok(*refused));
  EXPECT_EQ(reply_text(*refused, "error"), "Бан");
  // A 500 with a JSON body still comes back as a reply; only its "ok" member says it failed.
  ASSERT_TRUE(post_json(server.url(), "broken", "{}"));
  auto array = post_json(server.url(), "array", "{}");
  ASSERT_TRUE(array);
  EXPECT_FALSE(reply_ok(*array));
  // An array has no members, so it has neither "ok" nor "error".
  EXPECT_FALSE(reply_has_text(*array, "error"));
  for (const char* path : {"html", "empty", "cut"}) {
    auto reply = post_json(server.url(), path, "{}");
    ASSERT_FALSE(reply) << path;
    EXPECT_EQ(reply.message(), kBadServerReply) << path;
  }
}

// reply_ok needs the JSON literal true inside an object, not the string "true", the number 1 or an
// array; reply_text gives "" for a member that is not a string; reply_has_text is true for an
// empty string but false for null.
TEST(PostJson, OnlyTheLiteralTrueIsOkAndOnlyStringsAreTexts) {
  // The parse result is dereferenced unchecked; every literal below is valid JSON.
  const auto value = [](const char* text) { return *json::parse_value(text); };
  EXPECT_TRUE(reply_ok(value(R"({"ok":true})")));
  EXPECT_FALSE(reply_ok(value(R"({"ok":"true"})")));
  EXPECT_FALSE(reply_ok(value(R"({"ok":1})")));
  EXPECT_FALSE(reply_ok(value(R"([true])")));
  EXPECT_EQ(reply_text(value(R"({"nick":5})"), "nick"), "");
  EXPECT_TRUE(reply_has_text(value(R"({"error":""})"), "error"));
  EXPECT_FALSE(reply_has_text(value(R"({"error":null})"), "error"));
}

// Two failures under kShort's 300 ms bounds: a server that waits 5 s before answering gives
// kAuthUnavailable, while one that answers but sends the body in slow pieces gives
// kBadServerReply.
TEST(PostJson, NoResponseInTimeIsUnavailableAndASlowBodyIsABadReply) {
  HttpServer server;
  Reply silent = Reply::json(R"({"ok":true})");
  silent.delay = 5s;
  server.post("/api/silent", silent);
  server.post("/api/slow", Reply::trickle(R"({"ok":true,"padding":"xxxxxxxxxxxx"})", 10, 200ms));

  auto silent_reply = post_json(server.url(), "silent", "{}", kShort);
  ASSERT_FALSE(silent_reply);
  EXPECT_EQ(silent_reply.message(), kAuthUnavailable);
  auto slow_reply = post_json(server.url(), "slow", "{}", kShort);
  ASSERT_FALSE(slow_reply);
  EXPECT_EQ(slow_reply.message(), kBadServerReply);
}

// No real reply comes near the bound: a longer one, of any status, is a bad reply, refused as it
// arrives rather than held whole in memory.
TEST(PostJson, RepliesLongerThanTheBoundAreBadReplies) {
  HttpServer server;
  // The padding alone is kLargestAccountReply bytes, so the JSON around it pushes the body past
  // the bound.
  server.post("/api/padded", Reply::json(R"({"ok":true,"pad":")" + std::string(kLargestAccountReply, 'p') + R"("})"));
  std::string piece;
  while (piece.size() < 64000) piece += R"({"ok":false,"error":"x"},)";
  Reply endless = Reply::json(piece);
  endless.endless = true;
  endless.endless_cap = 64 << 20;  // ends an unbounded read, so that it shows as a whole reply
  server.post("/api/endless", endless);
  // The same endless body with a 401 status, so the bound holds for refusals as well.
  endless.status = 401;
  server.post("/api/endless-refusal", endless);

  for (const char* path : {"padded", "endless", "endless-refusal"}) {
    // The difference in endless_bytes_sent measures this call alone; it must stay under 12 MiB of
    // the 64 MiB cap, showing the read stopped early.
    const std::size_t sent_before = server.endless_bytes_sent();
    auto reply = post_json(server.url(), path, "{}");
    ASSERT_FALSE(reply) << path;
    EXPECT_EQ(reply.message(), kBadServerReply) << path;
    EXPECT_LT(server.endless_bytes_sent() - sent_before, std::size_t{12} << 20) << path;
  }
}

// A refusal (an error status) is read under the account call's own bound, exactly, whether that
// bound lies below or above the general bound on error bodies.
TEST(PostJson, ARefusalIsCutAtTheAccountBound) {
  HttpServer server;
  // A refusal of exactly `size` bytes.
  const auto refusal = [](std::uint64_t size) {
    const std::string head = R"({"ok":false,"error":")";
    // The head is 21 bytes and the closing quote and brace 2, so the filler makes the body exactly
    // `size` bytes.
    return head + std::string(size - head.size() - 2, 'r') + "\"}";
  };
  // Each bound, one below and one above http::kLargestErrorBody, is tried with a refusal exactly
  // at it and one byte over it.
  const struct {
    std::uint64_t bound;
    std::uint64_t size;
    bool read;
  } cases[] = {
      {4096, 4096, true},
      {4096, 4097, false},
      {http::kLargestErrorBody + 4096, http::kLargestErrorBody + 4096, true},
      {http::kLargestErrorBody + 4096, http::kLargestErrorBody + 4097, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bound) + " / " + std::to_string(c.size));
    server.post("/api/refused", Reply::json(refusal(c.size), 401));
    AccountLimits limits;
    limits.max_body = c.bound;
    auto reply = post_json(server.url(), "refused", "{}", limits);
    if (c.read) {
      ASSERT_TRUE(reply) << reply.message();
      // The error text is the body less the 21-byte head and 2-byte tail: a 4096-byte refusal
      // carries 4073 characters.
      EXPECT_EQ(reply_text(*reply, "error").size(), c.size - 23);
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.message(), kBadServerReply);
    }
  }
}

// An empty base, a port with no listener, plain HTTP to another host, an FTP address and the HTTPS
// test server all give kAuthUnavailable.
TEST(PostJson, UnusableAddressesAreUnavailable) {
  const std::string gone = "http://127.0.0.1:1";  // nothing listens there
  HttpServer untrusted(HttpServer::Scheme::https);
  untrusted.post("/api/auth/login", Reply::json(R"({"ok":true})"));
  // Plain HTTP to another host would carry the password in the clear: refused before connecting.
  for (const std::string& base : {std::string(), gone, std::string("http://auth.kelvaron.example"),
                                  std::string("ftp://127.0.0.1/"), untrusted.url()}) {
    auto reply = post_json(base, "auth/login", R"({"nick":"a","password":"secret"})");
    ASSERT_FALSE(reply) << base;
    EXPECT_EQ(reply.message(), kAuthUnavailable) << base;
  }
  // A count of zero shows that no login request, and so no password, reached the HTTPS server.
  EXPECT_EQ(untrusted.count("/api/auth/login"), 0);
}

// A 307 with no body is kBadServerReply; a 308 that carries a JSON body is read as the reply
// itself; neither is followed to the other server.
TEST(PostJson, RedirectsAreNotFollowed) {
  HttpServer server;
  HttpServer elsewhere;
  elsewhere.post("/api/auth/login", Reply::json(R"({"ok":true,"token":"t"})"));
  server.post("/api/auth/login", Reply::redirect(elsewhere.url("/api/auth/login"), 307));
  Reply with_body = Reply::redirect(elsewhere.url("/api/auth/login"), 308);
  with_body.body = R"({"ok":false,"error":"moved"})";
  server.post("/api/auth/validate", with_body);

  auto plain = post_json(server.url(), "auth/login", "{}");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.message(), kBadServerReply);
  auto answered = post_json(server.url(), "auth/validate", "{}");
  ASSERT_TRUE(answered);
  EXPECT_EQ(reply_text(*answered, "error"), "moved");
  EXPECT_EQ(elsewhere.count("/api/auth/login"), 0);
}

// Bodies are compact JSON with keys in the order shown, non-ASCII text and spaces kept and the
// quote escaped.
TEST(RequestBodies, AreCompactObjectsInFieldOrder) {
  EXPECT_EQ(login_request("Ник", " p\"w "), R"({"nick":"Ник","password":" p\"w "})");
  EXPECT_EQ(token_request("t0k"), R"({"token":"t0k"})");
}

}  // namespace
}  // namespace kv
