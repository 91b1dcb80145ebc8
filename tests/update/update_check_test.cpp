#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include "update/update_fixture.hpp"
#include "update/update_info.hpp"

namespace kv {
namespace {

using std::chrono::milliseconds;
using test::Reply;

TEST(UpdateManifest, ReadsObjectAndArrayFormsAndRefusesBadOnes) {
  struct Case {
    const char* text;
    const char* expected;  // "version|url|notes", or the start of the error
  };
  const Case cases[] = {
      {R"({"version":"1.5","url":"https://x/l.exe","notes":"n","extra":[1]})", "1.5|https://x/l.exe|n"},
      {R"({"version":"1.5","url":"u"})", "1.5|u|"},
      {R"(["1.5","u"])", "1.5|u|"},
      {R"(["1.5","u","n"])", "1.5|u|n"},
      {R"({"version":"1.5"})", "missing field `url`"},
      {R"({"version":"1.5","url":"u","notes":null})", "invalid type: null"},
      {R"({"version":1.5,"url":"u"})", "invalid type"},
      {R"({"version":"1","version":"2","url":"u"})", "duplicate field `version`"},
      {R"({"version":"1.5","url":"u"} x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    auto info = read_update_info(c.text);
    const std::string got = info ? info->version + "|" + info->url + "|" + info->notes : info.message();
    EXPECT_TRUE(got.starts_with(c.expected)) << c.text << " -> " << got;
  }
}

class UpdateCheckTest : public test::UpdateFixture {};

TEST_F(UpdateCheckTest, RepliesTheOfferAgainstTheBuiltInVersion) {
  server.get(kUpdateManifestPath, Reply::json(R"({"version":"1.4.46","url":"https://cdn/l.exe"})"));
  auto reply = t.call("update_check");
  ASSERT_TRUE(reply && reply->ok) << (reply ? reply->json : "");
  EXPECT_EQ(reply->json,
            R"({"available":true,"current":"1.4.45","info":{"version":"1.4.46","url":"https://cdn/l.exe","notes":""}})");
  // No header of the program's own.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(server.requests()[0].header("User-Agent").has_value());

  server.get(kUpdateManifestPath, Reply::json(R"({"version":"1.4.45","url":"u","notes":"Всё то же"})"));
  reply = t.call("update_check");
  ASSERT_TRUE(reply && reply->ok);
  EXPECT_EQ(reply->json,
            R"({"available":false,"current":"1.4.45","info":{"version":"1.4.45","url":"u","notes":"Всё то же"}})");
}

TEST_F(UpdateCheckTest, TheEnvironmentNamesAnotherManifest) {
  server.get("/other.json", Reply::json(R"(["2.0","u"])"));
  t.environment.values[kUpdateUrlVariable] = server.url("/other.json");
  auto check = check_update(t.app(), patient);
  ASSERT_TRUE(check) << check.message();
  EXPECT_TRUE(check->available);
  EXPECT_EQ(server.count(kUpdateManifestPath), 0);

  t.environment.values[kUpdateUrlVariable] = "";
  check = check_update(t.app(), patient);
  ASSERT_FALSE(check);
  EXPECT_TRUE(check.message().starts_with("не удалось проверить обновления: ")) << check.message();
}

TEST_F(UpdateCheckTest, FailuresCarryTheirOwnTexts) {
  Reply slow = Reply::json(R"({"version":"9","url":"u"})");
  slow.delay = milliseconds(5000);
  Reply slow_body = Reply::trickle(R"({"version":"9","url":"u"})", 4, milliseconds(1500));
  Reply endless = Reply::json(R"({"version":"9","url":"u"})");
  endless.endless = true;
  // Only the two time-limit cases run against a short limit; every other case decides by what
  // the server sent, so a busy machine cannot turn it into a time-out.
  struct Case {
    const char* path;
    Reply reply;
    std::string expected_start;
    std::string expected_part;
    bool timed = false;
  };
  const Case cases[] = {
      {"/404", Reply::text("gone", 404), "проверка обновлений: HTTP 404 Not Found", ""},
      {"/500", Reply::text("oops", 500), "проверка обновлений: HTTP 500 Internal Server Error", ""},
      {"/599", Reply::text("?", 599), "проверка обновлений: HTTP 599 <unknown status code>", ""},
      {"/html", Reply::text("<html></html>"), "error decoding response body: ", ""},
      {"/empty", Reply::json(""), "error decoding response body: ", ""},
      {"/no-url", Reply::json(R"({"version":"9.0"})"), "error decoding response body: ", "missing field `url`"},
      {"/loop", Reply::redirect("/loop"), "не удалось проверить обновления: ", "too many redirects"},
      {"/slow", slow, "не удалось проверить обновления: ", "timed out", true},
      {"/slow-body", slow_body, "error reading response body", "timed out", true},
      // Cut at its bound rather than read until the memory runs out.
      {"/endless", endless, "error reading response body", "): response body longer than 1048576 bytes"},
      {"/away", Reply::redirect("http://cdn.kelvaron.example/version.json"), "не удалось проверить обновления: ",
       "plain HTTP is allowed only to loopback hosts"},
  };
  const UpdateLimits short_limits{milliseconds(1000), milliseconds(1000)};
  for (const auto& c : cases) {
    server.get(c.path, c.reply);
    t.environment.values[kUpdateUrlVariable] = server.url(c.path);
    auto check = check_update(t.app(), c.timed ? short_limits : patient);
    ASSERT_FALSE(check) << c.path;
    EXPECT_TRUE(check.message().starts_with(c.expected_start)) << c.path << ": " << check.message();
    EXPECT_NE(check.message().find(c.expected_part), std::string::npos) << c.path << ": " << check.message();
  }
}

// The manifest's address may carry a user and password; no failure text shows them.
TEST_F(UpdateCheckTest, FailureTextsLeaveOutThePassword) {
  Reply cut = Reply::json(R"({"version":"9","url":"u"})");
  cut.cut_after = 5;
  server.get("/cut", cut);
  server.get("/away", Reply::redirect("http://mirror:secret@cdn.kelvaron.example/version.json"));
  const auto with_password = [](std::string url) { return url.insert(url.find("127.0.0.1"), "user:secret@"); };
  const std::string addresses[] = {with_password(server.url("/cut")), with_password(server.url("/away")),
                                   "http://user:secret@127.0.0.1:1/version.json"};
  for (const std::string& address : addresses) {
    t.environment.values[kUpdateUrlVariable] = address;
    auto check = check_update(t.app(), patient);
    ASSERT_FALSE(check) << address;
    EXPECT_EQ(check.message().find("secret"), std::string::npos) << check.message();
    EXPECT_EQ(check.message().find("user"), std::string::npos) << check.message();
  }
}

TEST_F(UpdateCheckTest, TheCommandRejectsWithTheCheckText) {
  auto reply = t.call("update_check");
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->json, R"("проверка обновлений: HTTP 404 Not Found")");
}

}  // namespace
}  // namespace kv
