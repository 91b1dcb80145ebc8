#include "game_files/http.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/http_server.hpp"

namespace kv::http {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using test::Reply;
using ::testing::HasSubstr;
using ::testing::Not;

class HttpTest : public ::testing::Test {
 protected:
  HttpServer server;
};

TEST_F(HttpTest, GetReturnsStatusBodyAndAddress) {
  server.get("/doc", Reply::text("hello"));
  Outcome outcome = get(server.url("/doc"), {});
  ASSERT_TRUE(outcome) << outcome.message();
  EXPECT_EQ(outcome.response().status, 200);
  EXPECT_EQ(outcome.response().body, "hello");
  EXPECT_EQ(outcome.response().body_bytes, 5u);
  EXPECT_EQ(outcome.response().final_url, server.url("/doc"));
}

TEST_F(HttpTest, ErrorStatusesAreResponsesNotFailures) {
  server.get("/broken", Reply::text("{\"ok\":false}", 500));
  for (const char* path : {"/missing", "/broken"}) {
    Outcome outcome = get(server.url(path), {});
    ASSERT_TRUE(outcome) << outcome.message();
    EXPECT_EQ(outcome.response().status, std::string(path) == "/missing" ? 404 : 500);
  }
}

TEST_F(HttpTest, UserAgentIsSentOnlyWhenGiven) {
  server.get("/ua", Reply::text("x"));
  RequestOptions with_agent;
  with_agent.user_agent = kLauncherUserAgent;
  ASSERT_TRUE(get(server.url("/ua"), with_agent));
  ASSERT_TRUE(get(server.url("/ua"), {}));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("User-Agent"), "KelvaronLauncher/1.0");
  EXPECT_EQ(seen[1].header("User-Agent"), std::nullopt);
}

TEST_F(HttpTest, UserInformationInTheAddressIsSentAsBasicAuthorisation) {
  server.get("/private", Reply::text("x"));
  std::string url = server.url("/private");
  url.insert(url.find("127.0.0.1"), "user:secret@");
  ASSERT_TRUE(get(url, {}));
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(HttpTest, PostSendsTheJsonBodyAndDoesNotFollowRedirects) {
  server.post("/api/auth/login", Reply::redirect(server.url("/elsewhere"), 302));
  Outcome outcome = post_json(server.url("/api/auth/login"), R"({"nick":"a","password":"b"})", {});
  ASSERT_TRUE(outcome) << outcome.message();
  EXPECT_EQ(outcome.response().status, 302);
  EXPECT_EQ(server.count("/elsewhere"), 0);
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, R"({"nick":"a","password":"b"})");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.header("User-Agent"), std::nullopt);
}

TEST_F(HttpTest, GetFollowsRedirectsOnLoopbackUpToTheLimit) {
  // /hop/N redirects to /hop/N-1 (relative and absolute alternately); /hop/0 answers.
  server.get("/hop/0", Reply::text("arrived"));
  for (int i = 1; i <= kMaxRedirects + 1; ++i) {
    std::string next = "/hop/" + std::to_string(i - 1);
    server.get("/hop/" + std::to_string(i), Reply::redirect(i % 2 ? next : server.url(next), i % 3 ? 302 : 308));
  }
  Outcome followed = get(server.url("/hop/10"), {});
  ASSERT_TRUE(followed) << followed.message();
  EXPECT_EQ(followed.response().body, "arrived");
  EXPECT_EQ(followed.response().final_url, server.url("/hop/0"));

  Outcome too_many = get(server.url("/hop/11"), {});
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().stage, FailStage::send);
  EXPECT_EQ(too_many.message(), "error following redirect for url (" + server.url("/hop/11") + "): too many redirects");
}

TEST_F(HttpTest, RedirectNotFollowedWhenTurnedOff) {
  server.get("/moved", Reply::redirect("/there"));
  RequestOptions options;
  options.follow_redirects = false;
  Outcome outcome = get(server.url("/moved"), options);
  ASSERT_TRUE(outcome) << outcome.message();
  EXPECT_EQ(outcome.response().status, 302);
  EXPECT_EQ(server.count("/there"), 0);
}

TEST_F(HttpTest, RedirectsOutsideThePolicyAreRefusedBeforeConnecting) {
  // Addresses nobody may contact; the refusal text shows that no connection was tried.
  struct Case {
    std::string location;
    std::string reason;
  };
  const Case cases[] = {
      {"http://203.0.113.7/payload", "plain HTTP is allowed only to loopback hosts"},
      {"http://127.0.0.1.attacker.example/x", "plain HTTP is allowed only to loopback hosts"},
      {"file:///etc/passwd", "the scheme `file` is not allowed"},
      {"ftp://127.0.0.1/x", "the scheme `ftp` is not allowed"},
  };
  for (const Case& c : cases) {
    server.get("/go", Reply::redirect(c.location));
    Outcome outcome = get(server.url("/go"), {});
    ASSERT_FALSE(outcome) << c.location;
    EXPECT_EQ(outcome.error().stage, FailStage::send);
    EXPECT_EQ(outcome.message(), "error following redirect for url (" + server.url("/go") + "): redirect to " +
                                     c.location + " refused: " + c.reason);
  }
}

TEST(UrlPolicy, HttpsAnywherePlainHttpOnlyToLoopback) {
  const std::pair<const char*, bool> cases[] = {
      {"https://cdn.kelvaron.example/launcher/version.json", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.45.3.2/x", true},
      {"http://localhost:1/x", true},
      {"HTTP://LOCALHOST/x", true},
      {"http://[::1]:9/x", true},
      {"http://cdn.kelvaron.example/x", false},
      {"http://10.0.0.1/x", false},
      {"http://128.0.0.1/x", false},
      {"http://localhost.attacker.example/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"/api/auth/login", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(check_url_allowed(url).ok(), allowed) << url;
}

TEST(HttpRequest, RefusedAddressFailsAsNoResponse) {
  Outcome outcome = get("http://cdn.kelvaron.example/x", {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().stage, FailStage::send);
  EXPECT_EQ(outcome.message(),
            "error sending request for url (http://cdn.kelvaron.example/x): plain HTTP is allowed only to loopback hosts");
  Outcome empty = post_json("/api/auth/login", "{}", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().stage, FailStage::send);
}

TEST(HttpRequest, ClosedPortFailsAsNoResponse) {
  std::string url;
  {
    HttpServer gone;
    url = gone.url("/x");
  }
  Outcome outcome = get(url, {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().stage, FailStage::send);
  EXPECT_THAT(outcome.message(), HasSubstr("error sending request for url (" + url + "): "));
}

TEST(HttpRequest, CertificatesAreChecked) {
  HttpServer tls(HttpServer::Scheme::https);
  tls.get("/x", Reply::text("secret"));
  Outcome outcome = get(tls.url("/x"), {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().stage, FailStage::send);
  EXPECT_THAT(outcome.message(), HasSubstr("certificate"));
}

TEST_F(HttpTest, TimeLimitsOfEachPhase) {
  server.get("/late", [](const httplib::Request&) {
    Reply reply = Reply::text("late");
    reply.delay = 3s;
    return reply;
  });
  server.get("/slow", Reply::trickle(std::string(20, 'x'), 20, 150ms));  // about 3 s in all
  server.get("/stall", [](const httplib::Request&) {
    Reply reply = Reply::trickle("ab", 2, 0ms);
    reply.chunk_delay = 3s;
    return reply;
  });

  struct Case {
    const char* path;
    RequestOptions options;
    FailStage stage;
  };
  const Case cases[] = {
      {"/late", {.response_timeout = 300ms}, FailStage::send},
      {"/late", {.total_timeout = 300ms}, FailStage::send},
      {"/late", {.idle_timeout = 300ms}, FailStage::send},
      {"/slow", {.body_timeout = 300ms}, FailStage::body},
      {"/slow", {.total_timeout = 300ms}, FailStage::body},
      {"/stall", {.idle_timeout = 300ms}, FailStage::body},
  };
  for (const Case& c : cases) {
    Outcome outcome = get(server.url(c.path), c.options);
    ASSERT_FALSE(outcome) << c.path;
    EXPECT_EQ(outcome.error().stage, c.stage) << c.path;
    EXPECT_THAT(outcome.message(), HasSubstr("operation timed out")) << c.path;
  }
}

// The pieces come thirty times more often than the idle limit, so that no pause of a busy machine
// reads as idleness, and for longer than the limit in all.
TEST_F(HttpTest, SteadySlowBodyOutlastsTheIdleLimit) {
  server.get("/slow", Reply::trickle(std::string(40, 'x'), 40, 50ms));  // about 2 s, never idle 1.5 s
  Outcome outcome = get(server.url("/slow"), {.response_timeout = 1500ms, .idle_timeout = 1500ms});
  ASSERT_TRUE(outcome) << outcome.message();
  EXPECT_EQ(outcome.response().body, std::string(40, 'x'));
}

TEST_F(HttpTest, BodyCutShortFailsWhileReading) {
  Reply cut = Reply::text(std::string(1000, 'x'));
  cut.cut_after = 100;
  server.get("/cut", cut);
  Outcome outcome = get(server.url("/cut"), {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().stage, FailStage::body);
  EXPECT_EQ(outcome.error().status, 200);
  EXPECT_THAT(outcome.message(), HasSubstr("error reading response body from url (" + server.url("/cut") + "): "));
}

TEST_F(HttpTest, SinkReceivesOnlySuccessfulBodies) {
  server.get("/file", Reply::trickle("0123456789", 4, 0ms));
  server.get("/gone", Reply::text("no such file", 410));
  std::string sunk;
  RequestOptions options;
  options.body_sink = [&](std::string_view chunk) {
    sunk += chunk;
    return Status{};
  };

  Outcome file = get(server.url("/file"), options);
  ASSERT_TRUE(file) << file.message();
  EXPECT_EQ(sunk, "0123456789");
  EXPECT_EQ(file.response().body, "");
  EXPECT_EQ(file.response().body_bytes, 10u);

  sunk.clear();
  Outcome gone = get(server.url("/gone"), options);
  ASSERT_TRUE(gone) << gone.message();
  EXPECT_EQ(gone.response().status, 410);
  EXPECT_EQ(gone.response().body, "no such file");
  EXPECT_EQ(sunk, "");
}

TEST_F(HttpTest, SinkErrorStopsTheTransferWithItsText) {
  server.get("/file", Reply::text(std::string(1000, 'x')));
  RequestOptions options;
  options.body_sink = [](std::string_view) -> Status { return make_error("No space left on device"); };
  Outcome outcome = get(server.url("/file"), options);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().stage, FailStage::body);
  EXPECT_EQ(outcome.message(), "No space left on device");
}

// The bound holds for a body kept in memory and for one given to a sink, of any status, and a
// body of exactly the bound's length is whole.
TEST_F(HttpTest, ABodyLongerThanItsBoundIsRefusedAsItArrives) {
  Reply endless = Reply::text(std::string(1000, 'x'));
  endless.endless = true;
  server.get("/endless", endless);
  Reply endless_error = endless;
  endless_error.status = 500;
  server.get("/endless-error", endless_error);
  server.get("/exact", Reply::text(std::string(100000, 'x')));

  std::uint64_t sunk = 0;
  RequestOptions to_sink{.max_body = 100000};
  to_sink.body_sink = [&](std::string_view chunk) {
    sunk += chunk.size();
    return Status{};
  };
  for (const auto& [path, options] : {std::pair{"/endless", RequestOptions{.max_body = 100000}},
                                      std::pair{"/endless-error", RequestOptions{.max_body = 100000}},
                                      std::pair{"/endless", to_sink}}) {
    Outcome outcome = get(server.url(path), options);
    ASSERT_FALSE(outcome) << path;
    EXPECT_EQ(outcome.error().stage, FailStage::body) << path;
    EXPECT_EQ(outcome.message(),
              "error reading response body from url (" + server.url(path) + "): response body longer than 100000 bytes");
  }
  EXPECT_LE(sunk, 100000u);

  Outcome exact = get(server.url("/exact"), {.max_body = 100000});
  ASSERT_TRUE(exact) << exact.message();
  EXPECT_EQ(exact.response().body.size(), 100000u);
}

// An endless body of an error status or of a redirect is bounded even when the caller set no
// bound, whether it is kept in memory or the success body goes to a sink.
TEST_F(HttpTest, ErrorAndRedirectBodiesAreBoundedByDefault) {
  Reply endless = Reply::text(std::string(1000, 'x'), 404);
  endless.endless = true;
  endless.endless_cap = 32 << 20;  // ends an unbounded read, so that it shows as a whole reply
  server.get("/endless-404", endless);
  Reply endless_redirect = endless;
  endless_redirect.status = 302;
  endless_redirect.headers = {{"Location", "/elsewhere"}};
  server.get("/endless-302", endless_redirect);
  server.get("/elsewhere", Reply::text("here"));

  RequestOptions to_sink;
  to_sink.body_sink = [](std::string_view) { return Status{}; };
  const std::string expected = "response body longer than " + std::to_string(kLargestErrorBody) + " bytes";
  for (const auto& [path, options] : {std::pair{"/endless-404", RequestOptions{}}, std::pair{"/endless-404", to_sink},
                                      std::pair{"/endless-404", RequestOptions{.max_body = 64 << 20}},
                                      std::pair{"/endless-302", RequestOptions{}}}) {
    Outcome outcome = get(server.url(path), options);
    ASSERT_FALSE(outcome) << path;
    EXPECT_THAT(outcome.message(), HasSubstr(expected)) << path;
  }
  EXPECT_EQ(server.count("/elsewhere"), 0);

  // A smaller bound of the caller's own holds for error bodies too.
  Outcome small = get(server.url("/endless-404"), {.max_body = 5000});
  ASSERT_FALSE(small);
  EXPECT_THAT(small.message(), HasSubstr("response body longer than 5000 bytes"));
}

// The floor ends a trickle that no idle limit catches and a reply that never comes, while a
// slow but steady transfer of any length completes.
TEST_F(HttpTest, ThroughputFloorEndsTricklesOnly) {
  Reply trickle = Reply::text(std::string(10, 'x'));  // 100 bytes a second, for ever
  trickle.endless = true;
  trickle.chunk_delay = 100ms;
  trickle.endless_cap = 300;
  server.get("/trickle", trickle);
  server.get("/silent", [](const httplib::Request&) {
    Reply reply = Reply::text("late");
    reply.delay = 3s;
    return reply;
  });
  server.get("/steady", Reply::trickle(std::string(40000, 's'), 40, 50ms));  // 20 kB/s for 2 s

  const RequestOptions floor{.floor = {1000, 300ms}};
  for (const auto& [path, stage] : {std::pair{"/trickle", FailStage::body}, std::pair{"/silent", FailStage::send}}) {
    Outcome outcome = get(server.url(path), floor);
    ASSERT_FALSE(outcome) << path;
    EXPECT_EQ(outcome.error().stage, stage) << path;
    EXPECT_THAT(outcome.message(), HasSubstr("transfer slower than 1000 bytes/s for 300 ms")) << path;
  }
  // Longer than its window, with a piece every thirtieth of it: no pause of a busy machine reads
  // as a trickle.
  Outcome steady = get(server.url("/steady"), {.floor = {1000, 1500ms}});
  ASSERT_TRUE(steady) << steady.message();
  EXPECT_EQ(steady.response().body.size(), 40000u);
}

// Every window must bring its share, not only the first: a transfer that starts well and then
// slows to a trickle is stopped once a later window falls short.
TEST_F(HttpTest, ThroughputFloorHoldsInEveryWindow) {
  constexpr std::size_t kSteady = 30000;  // 500 bytes every 50 ms: 10 kB/s, ten times the floor, for 3 s
  constexpr std::size_t kPiece = 10;      // then 10 bytes every 100 ms: 100 B/s, for 6 s
  Reply slowing = Reply::text(std::string(kSteady + 60 * kPiece, 's'));
  slowing.chunk_size = kPiece;
  slowing.before_piece = [](std::size_t offset) {
    if (offset < kSteady && offset % 500 == 0) std::this_thread::sleep_for(50ms);
    if (offset >= kSteady) std::this_thread::sleep_for(100ms);
  };
  server.get("/slowing", slowing);

  std::size_t received = 0;
  RequestOptions options{.floor = {1000, 1s}};
  options.body_sink = [&](std::string_view chunk) {
    received += chunk.size();
    return Status{};
  };
  Outcome outcome = get(server.url("/slowing"), options);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().stage, FailStage::body);
  EXPECT_THAT(outcome.message(), HasSubstr("transfer slower than 1000 bytes/s for 1 s"));
  // The first windows passed: all the steady part arrived before the floor stopped the transfer.
  EXPECT_GE(received, kSteady);
}

TEST(UserInformation, IsLeftOutOfEveryAddressInAText) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:pass@127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"https://user@cdn.example", "https://cdn.example"},
      {"https://u:p@ss@cdn.example/v.json?a=b", "https://cdn.example/v.json?a=b"},
      {"https://u:p@cdn.example?x", "https://cdn.example?x"},
      {"https://u:p@cdn.example#f", "https://cdn.example#f"},
      {"error sending request for url (http://a:b@h/p): Could not resolve host: h",
       "error sending request for url (http://h/p): Could not resolve host: h"},
      {"redirect from https://a:b@x/1 to https://c:d@y/2 refused", "redirect from https://x/1 to https://y/2 refused"},
      {"https://cdn.example/path@kept?mail=a@b#c@d", "https://cdn.example/path@kept?mail=a@b#c@d"},
      {"mail me at a@b, no address here", "mail me at a@b, no address here"},
      {"http://:secret@host/", "http://host/"},
      {"https://user:pass@", "https://"},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(without_user_info(text), shown) << text;
}

// Every failure text of a request leaves out the password of its address and of a redirect's.
TEST_F(HttpTest, FailureTextsNeverShowAPassword) {
  std::string url = server.url("/go");
  url.insert(url.find("127.0.0.1"), "user:secret@");
  server.get("/go", Reply::redirect("http://other:secret@203.0.113.7/x"));
  Reply cut = Reply::text(std::string(1000, 'x'));
  cut.cut_after = 10;
  server.get("/cut", cut);
  std::string cut_url = server.url("/cut");
  cut_url.insert(cut_url.find("127.0.0.1"), "user:secret@");
  const std::string failing[] = {url, cut_url, "http://user:secret@127.0.0.1:1/closed",
                                 "http://user:secret@203.0.113.7/plain", "https://user:secret@[::1/bad"};
  for (const std::string& address : failing) {
    Outcome outcome = get(address, {.connect_timeout = 2s});
    ASSERT_FALSE(outcome) << address;
    EXPECT_THAT(outcome.message(), Not(HasSubstr("secret"))) << outcome.message();
    EXPECT_THAT(outcome.message(), Not(HasSubstr("user"))) << outcome.message();
  }
}

TEST_F(HttpTest, CancelFlagStopsATransfer) {
  server.get("/late", [](const httplib::Request&) {
    Reply reply = Reply::text("late");
    reply.delay = 3s;
    return reply;
  });
  std::atomic<bool> cancel{true};
  Outcome outcome = get(server.url("/late"), {.cancel = &cancel});
  ASSERT_FALSE(outcome);
  EXPECT_THAT(outcome.message(), HasSubstr("request cancelled"));
}

TEST_F(HttpTest, ClientReusesItselfAcrossRequests) {
  server.get("/a", Reply::text("A"));
  server.get("/b", Reply::text("B", 404));
  Client client;
  for (int i = 0; i < 3; ++i) {
    Outcome a = client.get(server.url("/a"), {});
    Outcome b = client.get(server.url("/b"), {});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a.response().body, "A");
    EXPECT_EQ(b.response().status, 404);
  }
}

TEST(StatusText, CodeAndStandardPhrase) {
  EXPECT_EQ(status_text(200), "200 OK");
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace kv::http
