#include "game_files/json_fetch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/http_server.hpp"

namespace kv {
namespace {

using test::HttpServer;
using test::Reply;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(GetJson, ParsesTheBodyOfAnyStatusWithTheLauncherAgent) {
  HttpServer server;
  server.get("/error", Reply::json(R"({"b":1,"a":[true,null]})", 500));
  Result<json::Value> value = get_json(server.url("/error"));
  ASSERT_TRUE(value) << value.message();
  EXPECT_EQ(json::dump_compact(*value), R"({"b":1,"a":[true,null]})");
  EXPECT_EQ(server.requests().at(0).header("User-Agent"), "KelvaronLauncher/1.0");
}

TEST(GetJson, BodyThatIsNotJsonIsAJsonError) {
  HttpServer server;
  server.get("/page", Reply::text("<html>Not Found</html>", 404));
  server.get("/empty", Reply::text(""));
  for (const char* path : {"/page", "/empty"}) {
    Result<json::Value> value = get_json(server.url(path));
    ASSERT_FALSE(value) << path;
    Result<json::Value> parsed = json::parse_value(path == std::string("/page") ? "<html>Not Found</html>" : "");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(value.message(), "JSON error: " + parsed.message());
  }
}

TEST(GetJson, UnreadableBodyIsAJsonError) {
  HttpServer server;
  Reply cut = Reply::json(R"({"versions":[1,2,3,4,5,6,7,8]})");
  cut.cut_after = 5;
  server.get("/cut", cut);
  Result<json::Value> value = get_json(server.url("/cut"));
  ASSERT_FALSE(value);
  EXPECT_THAT(value.message(), StartsWith("JSON error: error reading response body"));
}

TEST(GetJson, NoResponseIsAnHttpError) {
  std::string url;
  {
    HttpServer gone;
    url = gone.url("/manifest.json");
  }
  for (const std::string& address : {url, std::string("http://launchermeta.kelvaron.example/x.json")}) {
    Result<json::Value> value = get_json(address);
    ASSERT_FALSE(value);
    EXPECT_THAT(value.message(), StartsWith("HTTP error: error sending request for url (" + address + "): "));
  }
}

// A document is bounded far above any real one; an error page that does not end is cut off at
// its own bound and answered by its status.
TEST(FetchBodies, EndlessBodiesStopAtTheirBound) {
  HttpServer server;
  std::string piece;
  while (piece.size() < 64000) piece += "[1,2,3,4,5,6,7,8,9],";
  Reply endless = Reply::json(piece);
  endless.endless = true;
  endless.endless_cap = kLargestJsonDocument + (8 << 20);  // ends an unbounded read as a whole reply
  server.get("/endless.json", endless);
  endless.status = 404;
  server.get("/endless-404.json", endless);

  const std::string url = server.url("/endless.json");
  Result<json::Value> document = get_json(url);
  ASSERT_FALSE(document);
  EXPECT_EQ(document.message(), "JSON error: error reading response body from url (" + url +
                                    "): response body longer than 16777216 bytes");
  const std::string error_url = server.url("/endless-404.json");
  for (const http::RequestOptions& options : {json_fetch_options(), http::RequestOptions{}}) {
    const std::size_t sent_before = server.endless_bytes_sent();
    EXPECT_EQ(fetch_success_body(error_url, options).message(), "HTTP 404 Not Found for " + error_url);
    EXPECT_LT(server.endless_bytes_sent() - sent_before, std::size_t{12} << 20);
  }
}

TEST(FetchBodies, ErrorTextsLeaveOutThePassword) {
  HttpServer server;
  std::string missing = server.url("/missing.json");
  missing.insert(missing.find("127.0.0.1"), "user:secret@");
  const std::string closed = "http://user:secret@127.0.0.1:1/x.json";
  EXPECT_EQ(fetch_success_body(missing, json_fetch_options()).message(), "HTTP 404 Not Found for " + server.url("/missing.json"));
  EXPECT_THAT(get_json(closed).message(), StartsWith("HTTP error: error sending request for url (http://127.0.0.1:1/x.json): "));
  EXPECT_THAT(get_json(closed).message(), Not(HasSubstr("secret")));
}

}  // namespace
}  // namespace kv
