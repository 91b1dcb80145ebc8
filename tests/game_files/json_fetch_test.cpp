#include "game_files/json_fetch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/http_server.hpp"

namespace kv {
namespace {

using test::HttpServer;
using test::Reply;
using ::testing::HasSubstr;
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

}  // namespace
}  // namespace kv
