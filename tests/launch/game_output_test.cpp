#include "launch/game_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "common/json_reader.hpp"
#include "launch/launch_log.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

using namespace std::chrono_literals;

TEST(RateWindow, EightLinesPerWindowAndANewWindowWithTheFirstLateLine) {
  const SteadyTime start{};
  RateWindow window(start);
  int allowed = 0;
  for (int i = 0; i < 20; ++i) allowed += window.allow(start + i * 25ms);
  EXPECT_EQ(allowed, 8);
  EXPECT_TRUE(window.allow(start + 1200ms));  // opens the next window, counted as its first line
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(window.allow(start + 1300ms)) << i;
  EXPECT_FALSE(window.allow(start + 2100ms));  // still inside the window opened at 1.2 s
  EXPECT_TRUE(window.allow(start + 2200ms));
}

// Feeds the pump from prepared pieces, with a clock that moves only when told.
class PumpOutput : public ::testing::Test {
 protected:
  std::vector<std::string> run(GameStream stream, std::vector<std::string> pieces, int read_error_after = -1) {
    OutputPump pump;
    pump.stream = stream;
    pump.output_log = t.root() / "output.log";
    pump.token = "tok-1234";
    pump.now = [this] { return now; };
    std::size_t next = 0;
    pump.read = [&, pieces](char* buffer, std::size_t size) -> long {
      if (read_error_after >= 0 && next == static_cast<std::size_t>(read_error_after)) return -1;
      if (next == pieces.size()) return 0;
      const std::string& piece = pieces[next++];
      EXPECT_LE(piece.size(), size);
      std::copy(piece.begin(), piece.end(), buffer);
      return static_cast<long>(piece.size());
    };
    pump_output(t.app(), pump);
    std::vector<std::string> logged;
    for (const auto& event : t.events.named("game:log")) logged.push_back(*json::parse_value(event.payload));
    return logged;
  }
  std::string output_log() { return test::read_text(t.root() / "output.log"); }

  test::TestApp t;
  SteadyTime now{};
};

TEST_F(PumpOutput, StandardOutputLinesAllReachTheFileButOnlyEightBecomeEvents) {
  std::string burst;
  for (int i = 1; i <= 20; ++i) burst += "line " + std::to_string(i) + "\n";
  const auto events = run(GameStream::out, {burst.substr(0, 17), burst.substr(17)});
  EXPECT_EQ(output_log(), burst);
  EXPECT_EQ(events, (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4", "line 5", "line 6", "line 7",
                                              "line 8"}));
}

TEST_F(PumpOutput, StandardErrorIsPrefixedInTheFileAndNeverLimited) {
  std::string burst, expected;
  for (int i = 1; i <= 20; ++i) {
    burst += "warn " + std::to_string(i) + "\n";
    expected += "[stderr] warn " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(run(GameStream::err, {burst}).size(), 20u);
  EXPECT_EQ(output_log(), expected);
}

TEST_F(PumpOutput, LineEndsBlankLinesAndTheLastUnendedLine) {
  const auto events = run(GameStream::out, {"a\r\n \t\n\n\xC2\xA0\r\n", "b\r", "\r\nlast\r"});
  EXPECT_EQ(output_log(), "a\nb\r\nlast\r\n");
  EXPECT_EQ(events, (std::vector<std::string>{"a", "b\r", "last\r"}));
}

TEST_F(PumpOutput, BlankLinesDoNotCountInTheRateWindow) {
  std::string lines;
  for (int i = 1; i <= 8; ++i) lines += "x\n  \n";
  EXPECT_EQ(run(GameStream::out, {lines}).size(), 8u);
}

TEST_F(PumpOutput, TheTokenIsMaskedInTheFileAndTheEvents) {
  EXPECT_EQ(run(GameStream::err, {"token=tok-1234 ok\n"}), std::vector<std::string>{"token=******** ok"});
  EXPECT_EQ(output_log(), "[stderr] token=******** ok\n");
}

TEST_F(PumpOutput, NonUtf8LineOrReadErrorEndsTheReader) {
  EXPECT_EQ(run(GameStream::out, {"ok\n\xFF\xFE\nafter\n"}), std::vector<std::string>{"ok"});
  EXPECT_EQ(output_log(), "ok\n");
  EXPECT_EQ(run(GameStream::err, {"one\n", "half"}, 1).size(), 2u);  // "one" again, and nothing after the error
  EXPECT_EQ(output_log(), "ok\n[stderr] one\n");
}

TEST_F(PumpOutput, UnwritableOutputLogStillEmits) {
  OutputPump pump;
  pump.output_log = t.root() / "missing" / "output.log";
  bool done = false;
  pump.read = [&](char* buffer, std::size_t) -> long {
    if (std::exchange(done, true)) return 0;
    buffer[0] = 'z';
    buffer[1] = '\n';
    return 2;
  };
  pump_output(t.app(), pump);
  EXPECT_EQ(t.events.named("game:log").size(), 1u);
}

// The system's text alone: the page shows it after its own words, without the program's path.
TEST(StartGame, AStartErrorIsTheSystemTextAlone) {
  test::TestApp t;
  const auto not_a_program = t.root() / "java";
  test::write_text(not_a_program, "plain text");
  std::filesystem::permissions(not_a_program, std::filesystem::perms(0755));
  GameCommand command;
  command.args = {not_a_program.string()};
  command.working_dir = t.root();
  auto started = start_game(t.app(), command);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.message(), std::make_error_code(std::errc::executable_format_error).message());
}

// A terminal's Ctrl+C or hang-up reaches the launcher's whole session; the game, which outlives
// the launcher, leads a session of its own.
TEST(StartGame, TheGameStartsInASessionOfItsOwn) {
  test::TestApp t;
  const auto script = t.root() / "script.json";
  const auto record = t.root() / "record.json";
  test::write_text(script, json::dump_compact(json::Value{{"record", record.string()}}));
  GameCommand command;
  command.args = {KV_FAKE_JAVA, "-Dkv.fake.script=" + script.string()};
  command.working_dir = t.root();
  auto game = start_game(t.app(), command);
  ASSERT_TRUE(game.ok()) << game.message();
  ASSERT_EQ(game->process->wait().value(), 0);
  const Result<json::Value> recorded = json::parse_value(test::read_text(record));
  ASSERT_TRUE(recorded.ok()) << recorded.message();
  const auto session = (*recorded)["session"].get<long long>();
  EXPECT_EQ(session, (*recorded)["pid"].get<long long>());
  EXPECT_NE(session, ::getsid(0));
}

// A real game whose first output line is not UTF-8 and which then writes far more than a pipe
// holds: it must still be able to end, and its end must be reported.
TEST(FollowGame, AGameKeepsRunningToItsEndAfterItsReaderStopped) {
  test::TestApp t;
  t.ready();
  GameCommand command;
  command.args = {"/bin/sh", "-c", "printf '\\377\\n'; yes line | head -c 300000; echo warn >&2; exit 3"};
  command.working_dir = t.root();
  auto game = start_game(t.app(), command);
  ASSERT_TRUE(game.ok()) << game.message();
  t.app().launch_slot().try_claim();
  follow_game(t.app(), std::move(*game), t.root() / "output.log", "", LaunchClaim::adopt(t.app()));

  ASSERT_TRUE(t.app().launch_slot().wait_threads_ended(60s));
  const auto exits = t.events.named("game:exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].payload, "3");
  EXPECT_FALSE(t.app().state().running.copy());
  EXPECT_EQ(test::read_text(t.root() / "output.log"), "[stderr] warn\n");
}

// The argument file with the token is private and lives until Java has read it, or until the
// bound when no read is seen; either way while the game still runs. A game that ends without
// reading it takes it with its end, without waiting for the bound.
TEST(FollowGame, TheArgumentFileGoesOnceReadOrAtTheBound) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool reads;
    bool ends_at_once;
    std::chrono::milliseconds limit;
  };
  for (const Case& c : {Case{"read", true, false, 600s}, Case{"never read", false, false, 200ms},
                        Case{"ended unread", false, true, 600s}}) {
    SCOPED_TRACE(c.name);
    test::TestApp t;
    t.ready();
    const fs::path release = t.root() / "release";
    const std::string token = std::string(kTokenOption) + "secret";
    GameCommand command;
    command.working_dir = t.root();
    if (c.reads) {
      // Reads "@file" as Java does, then waits.
      const fs::path script = t.root() / "script.json";
      test::write_text(script, R"({"steps": [{"wait_for_file": ")" + release.string() + R"("}]})");
      command.args = {KV_FAKE_JAVA, token, "-Dkv.fake.script=" + script.string()};
    } else {
      // "@file" is the shell's $0, never opened.
      command.args = {"/bin/sh", "-c", c.ends_at_once ? "exit 0" : "while [ ! -e release ]; do sleep 0.05; done", token};
    }
    auto game = start_game(t.app(), command);
    ASSERT_TRUE(game.ok()) << game.message();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(t.root() / "private-tmp")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // Only looked at, never opened: a read by anyone counts as the game's, and the file would go
    // before the game had it. What the game reads from it is checked where it records its arguments.
    EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    game->token_read_limit = c.limit;
    t.app().launch_slot().try_claim();
    follow_game(t.app(), std::move(*game), t.root() / "output.log", "", LaunchClaim::adopt(t.app()));
    if (!c.ends_at_once) {
      for (const auto until = std::chrono::steady_clock::now() + 60s;
           fs::exists(files[0]) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(10ms);
      EXPECT_FALSE(fs::exists(files[0]));
      EXPECT_TRUE(t.events.named("game:exit").empty()) << "the game ended first";
      test::write_text(release, "");
    }
    ASSERT_TRUE(t.app().launch_slot().wait_threads_ended(60s));
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_EQ(t.events.named("game:exit").size(), 1u);
  }
}

}  // namespace
}  // namespace kv
