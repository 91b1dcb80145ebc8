/*
 * Runs the game_launch command end to end against loopback HTTP servers and the fake_java program,
 * then checks the reply, launch.log and output.log, the emitted events, the progress report and
 * what is left on disk. SetUp stores an account and settings, answers the account API and serves
 * two file bodies; fake_steps keeps the real steps but replaces Java provisioning, the NeoForge
 * install and the modpack sync with local versions. A test writes the game's script with
 * write_script before play, because the game finds it through the -Dkv.fake.script option.
 * TearDown always writes the release file, so a game waiting for it exits before the launch
 * threads are awaited.
 */
#include "launch/launch_command.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "game_files/sha1.hpp"
#include "launch/game_command.hpp"
#include "launch/launch_steps.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "support/http_server.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::HttpServer;
using test::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Sixteen characters, above the eight that masking in the game's output requires, so every
// occurrence must come out as asterisks; tests search files, command lines and arguments for it.
constexpr const char* kToken = "tok-7f3c9a1e5b2d";
// What game_progress answers once no launch runs: not running and every counter back to zero.
const std::string kIdleProgress = R"({"running":false,"stage":"","file":null,"done":0,"total":0,"speed":0})";

std::string read_all(const fs::path& path) { return test::read_text(path); }

// Every outside host on a loopback port where nothing listens: no launch leaves the machine.
Endpoints nowhere() {
  // The second field is a bare host, not a URL, so it gets only the address.
  const std::string dead = "http://127.0.0.1:1";
  return Endpoints{dead, "127.0.0.1", dead, dead, dead, dead, dead, dead};
}

// Splits on '\n' only, so a '\r' stays and empty lines are kept; a final piece without a newline
// is kept too, so "a\nb" gives {"a","b"} and "a\n" gives {"a"}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A launcher with a stored account, a loopback account API, and a launch whose provisioning steps
// are faked while version preparation, the command line and the game process are real; the game is
// fake_java.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    t.ready();
    {
      auto store = t.app().state().store.lock();
      store->settings.authUrl = account.url();
      // The fake game finds its script through this option; it shows up as args[9] in the recorded
      // command line.
      store->settings.jvmArgs = "-Dkv.fake.script=" + script_path().string();
      // The stored name is "Stored", but the game must get the nick that /api/auth/launch returns.
      store->auth = AuthState{kToken, "Stored", "u-stored"};
    }
    // Default replies; a test that needs a refusal posts a new reply on the same path, replacing
    // this one.
    account.post("/api/auth/validate", Reply::json(R"({"ok":true})"));
    account.post("/api/auth/launch", Reply::json(R"({"ok":true,"nick":"Стив","uuid":"uuid-1"})"));
    files.get("/lib/one.jar", Reply::text(kLibrary));
    files.get("/client.jar", Reply::text(kClient));
  }

  void TearDown() override {
    // Lets a game that waits for this file exit; without it wait_threads_ended would run into its
    // 60 s limit.
    test::write_text(release_path(), "");
    EXPECT_TRUE(t.app().launch_slot().wait_threads_ended(60s));
  }

  fs::path game() { return t.data_dir() / "game"; }
  fs::path instance() { return game() / "instances" / kLaunchVersionId; }
  fs::path script_path() { return t.root() / "script.json"; }
  fs::path record_path() { return t.root() / "record.json"; }
  fs::path release_path() { return t.root() / "release"; }

  void write_script(const json::Value& steps, int exit_code) {
    // The fake game records its arguments to "record", plays the output steps and exits with
    // "exit".
    json::Value script = {{"record", record_path().string()}, {"steps", steps}, {"exit", exit_code}};
    test::write_text(script_path(), json::dump_compact(script));
  }

  // The loader's document as the installer would leave it, with one library and the client on
  // the loopback file server and an asset index that is already in place.
  void install_version(const LaunchJob& job) {
    // Sizes and sha1 sums are taken from the very bodies the file server returns, so the real
    // preparation's checks pass.
    const std::string id = kLaunchVersionId;
    json::Value artifact = {{"path", "lib/one.jar"}, {"url", files.url("/lib/one.jar")},
                            {"sha1", sha1_hex(kLibrary)}, {"size", std::string(kLibrary).size()}};
    json::Value client = {{"url", files.url("/client.jar")}, {"sha1", sha1_hex(kClient)},
                          {"size", std::string(kClient).size()}};
    json::Value version = {{"id", id},
                           {"type", "release"},
                           {"mainClass", "test.Main"},
                           {"assets", "test"},
                           {"downloads", {{"client", client}}},
                           {"libraries", json::Value::array({{{"downloads", {{"artifact", artifact}}}}})},
                           {"arguments", {{"game", json::Value::array({"--username", "${auth_player_name}"})}}}};
    test::write_text(job.game_dir / "versions" / id / (id + ".json"), json::dump_pretty(version));
    // An empty object list means there are no assets to fetch.
    test::write_text(job.game_dir / "assets" / "indexes" / "test.json", R"({"objects":{}})");
  }

  LaunchSteps fake_steps() {
    // Starts from the real steps so that only the three assigned below differ.
    LaunchSteps steps = real_launch_steps();
    steps.provision_java = [](const LaunchJob& job) -> Result<fs::path> {
      const fs::path java = runtime_java_path(job.game_dir);
      fs::create_directories(java.parent_path());
      // Overwriting lets a second launch within one test copy the program again.
      fs::copy_file(KV_FAKE_JAVA, java, fs::copy_options::overwrite_existing);
      return java;
    };
    steps.install_neoforge = [this](const LaunchJob& job) -> Status {
      install_version(job);
      return {};
    };
    steps.sync_modpack = [](const LaunchJob& job) -> Status {
      // Only makes the mods folder; nothing is fetched from a CDN.
      fs::create_directories(instance_dir(job.game_dir, job.version_id) / "mods");
      return {};
    };
    return steps;
  }

  std::string play(LaunchSteps steps) {
    // Calls game_launch directly so the given steps are used; the reply says only whether the
    // launch was accepted, and its outcome arrives later as events.
    CommandCall call(t.app(), "game_launch", json::Value::object(), t.window);
    return game_launch(call, std::move(steps)).json;
  }
  std::string progress() { return t.call("game_progress")->json; }
  void wait_for_launch_end() { ASSERT_TRUE(t.app().launch_slot().wait_threads_ended(60s)); }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    // Progress and log events are dropped because how many arrive depends on timing; each kept
    // event is its name and payload.
    for (const auto& e : t.events.events())
      if (e.name != "game:progress" && e.name != "game:log") names.push_back(e.name + " " + e.payload);
    return names;
  }
  std::optional<AuthState> stored_auth() { return t.app().state().store.copy().auth; }

  static constexpr const char* kLibrary = "library bytes";
  static constexpr const char* kClient = "client bytes";
  test::TestApp t{nowhere()};
  HttpServer account;
  HttpServer files;
};

TEST_F(Launch, RunsFromPlayToTheGamesExit) {
  write_script(json::Value::array({
                   {{"stdout", "out {i}\r\n"}, {"repeat", 3}},
                   {{"stderr", "err {i}\n\n   \n"}, {"repeat", 3}},
                   {{"stdout", "token="}},
                   {{"stdout_property", "kelvaron.auth.token"}},
                   {{"stdout", "last line without end"}},
               }),
               3);
  EXPECT_EQ(play(fake_steps()), R"({"ok":true})");
  wait_for_launch_end();

  // The game saw its arguments, with the token from the argument file, in the instance folder.
  const json::Value record = *json::parse_value(read_all(record_path()));
  EXPECT_EQ(fs::canonical(record["cwd"].get<std::string>()), fs::canonical(instance()));
  const auto args = record["args"].get<std::vector<std::string>>();
  const auto raw = record["raw_args"].get<std::vector<std::string>>();
  ASSERT_GT(args.size(), 9u);
  // After java expands the argument file, the token option is the ninth argument, with the token
  // itself.
  EXPECT_EQ(args[8], std::string("-Dkelvaron.auth.token=") + kToken);
  // The raw argument is "@" plus the argument file's path; substr(1) drops the "@".
  EXPECT_EQ(fs::path(raw[8].substr(1)).parent_path(), t.root() / "private-tmp");
  // The argument file's name carries the id of the process that owns it.
  EXPECT_EQ(platform::temporary_sibling_owner(fs::path(raw[8]).filename().string()), platform::current_process_id());
  EXPECT_FALSE(fs::exists(raw[8].substr(1)));  // removed once the game ended
  EXPECT_EQ(args[9], "-Dkv.fake.script=" + script_path().string());
  // The last seven: main class, the nick from the launch reply in place of ${auth_player_name},
  // then the window size.
  EXPECT_THAT(std::vector<std::string>(args.end() - 7, args.end()),
              ElementsAre("test.Main", "--username", "Стив", "--width", "1920", "--height", "1080"));
  // No unexpanded argument holds the token: it reaches the game only through the file.
  for (const std::string& arg : raw) EXPECT_EQ(arg.find(kToken), std::string::npos);

  // Every non-blank line of both streams is in "output.log", the token masked.
  const auto output = lines_of(read_all(instance() / "output.log"));
  std::vector<std::string> out_lines, err_lines;
  // Only stderr lines carry the "[stderr] " prefix.
  for (const auto& line : output) (line.starts_with("[stderr] ") ? err_lines : out_lines).push_back(line);
  // "\r\n" is trimmed, the token masked and the unterminated last line still logged; the blank
  // stderr lines are gone.
  EXPECT_THAT(out_lines, ElementsAre("out 1", "out 2", "out 3", "token=********", "last line without end"));
  EXPECT_THAT(err_lines, ElementsAre("[stderr] err 1", "[stderr] err 2", "[stderr] err 3"));
  // 8 = five stdout lines plus three stderr lines, one event for each logged line.
  EXPECT_EQ(t.events.named("game:log").size(), 8u);

  // "launch.log": the header, the steps in order and the argument line with the token masked.
  const auto log = lines_of(read_all(game() / "launch.log"));
  // 9 = the header, five step lines, two build_command lines and the argument line.
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[0], "=== 1700000000 game_launch v=neoforge-21.1.251 root=" + game().string());
  EXPECT_THAT(std::vector<std::string>(log.begin() + 1, log.begin() + 6),
              ElementsAre("1700000000 thread started", "1700000000 java ok", "1700000000 neoforge ok",
                          "1700000000 game ok", "1700000000 modpack ok"));
  EXPECT_EQ(log[6], "1700000000 build_command: libs_in_cp=2 inherits=None");
  EXPECT_EQ(log[7], "1700000000 build_command ok, spawning java");
  EXPECT_THAT(log[8], ::testing::StartsWith("--- ARGS: [\"" + runtime_java_path(game()).string()));
  EXPECT_THAT(log[8], HasSubstr(R"(, "-Dkelvaron.auth.token=********", )"));

  // The events in their order, and idle afterwards.
  EXPECT_THAT(event_names(), ElementsAre("game:state \"running\"", "game:state \"idle\"", "game:exit 3"));
  const auto stages = t.events.named("game:progress");
  ASSERT_FALSE(stages.empty());
  EXPECT_THAT(stages.front().payload, HasSubstr(R"("stage":"Запуск")"));
  EXPECT_EQ(progress(), kIdleProgress);
  EXPECT_FALSE(t.app().state().running.copy());
  EXPECT_FALSE(t.app().launch_slot().claimed());

  // The token is nowhere in the game folder, nor in the account file in the clear.
  for (const auto& entry : fs::recursive_directory_iterator(t.data_dir())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(read_all(entry.path()).find(kToken), std::string::npos) << entry.path();
    }
  }
}

TEST_F(Launch, TheTokenIsOnNoProcesssCommandLine) {
  // The game keeps running until the release file exists, so command lines can be read while it
  // lives.
  write_script(json::Value::array({{{"wait_for_file", release_path().string()}}}), 0);
  EXPECT_EQ(play(fake_steps()), R"({"ok":true})");
  while (!fs::exists(record_path()) && t.events.named("game:error").empty()) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(t.events.named("game:error").empty());

  int game_seen = 0;
  // Reads every process's command line through /proc.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(cmdline.find(kToken), std::string::npos) << entry.path();
    // Counts processes started with this test's script option; exactly one, the game, is expected.
    game_seen += cmdline.find("-Dkv.fake.script=" + script_path().string()) != std::string::npos;
  }
  EXPECT_EQ(game_seen, 1);

  // The game has read its argument file: while it still runs the file is gone.
  Result<json::Value> record = json::parse_value(read_all(record_path()));
  // The record may be read half-written, so parsing repeats until it succeeds.
  for (; !record; record = json::parse_value(read_all(record_path()))) std::this_thread::sleep_for(10ms);
  EXPECT_EQ((*record)["args"][8].get<std::string>(), std::string("-Dkelvaron.auth.token=") + kToken);
  const fs::path argfile = (*record)["raw_args"][8].get<std::string>().substr(1);
  // Waits at most 60 s for the game side to remove the argument file while the game still runs.
  for (const auto until = std::chrono::steady_clock::now() + 60s; fs::exists(argfile) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(argfile));
  // While running, the stage is reported empty.
  EXPECT_EQ(progress(), R"({"running":true,"stage":"","file":null,"done":0,"total":0,"speed":0})");
  // A second Play during the game is refused.
  EXPECT_EQ(play(fake_steps()), R"({"ok":false,"error":"Игра уже запущена"})");
  test::write_text(release_path(), "");
  wait_for_launch_end();
  EXPECT_THAT(event_names(), ElementsAre("game:state \"running\"", "game:state \"idle\"", "game:exit 0"));
}

TEST_F(Launch, SecondPlayWhilePreparingIsRefused) {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, go_on = false;
  LaunchSteps steps = fake_steps();
  // Blocks inside preparation until the test sets go_on, then fails, so the launch is held midway.
  steps.install_neoforge = [&](const LaunchJob&) -> Status {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return go_on; });
    return make_error("NeoForge installer failed. stderr: boom");
  };
  EXPECT_EQ(play(steps), R"({"ok":true})");
  {
    std::unique_lock lock(mutex);
    // Waits until the launch thread is inside the step.
    changed.wait(lock, [&] { return entered; });
  }
  EXPECT_EQ(play(fake_steps()), R"({"ok":false,"error":"Игра уже запущена"})");
  // Still one validate request: the refused Play did not reach the account API.
  EXPECT_EQ(account.count("/api/auth/validate"), 1);
  {
    std::lock_guard lock(mutex);
    go_on = true;
  }
  // Notifying after the lock is released lets the step wake and fail.
  changed.notify_all();
  wait_for_launch_end();

  // The failure sequence: the error logged and emitted, then idle, and a new Play is accepted.
  EXPECT_THAT(lines_of(read_all(game() / "launch.log")),
              ElementsAre(HasSubstr("game_launch"), "1700000000 thread started", "1700000000 java ok",
                          "1700000000 ERROR: NeoForge installer failed. stderr: boom"));
  // No "running" state: the failure came before the game started.
  EXPECT_THAT(event_names(), ElementsAre("game:error \"NeoForge installer failed. stderr: boom\"", "game:state \"idle\""));
  EXPECT_EQ(progress(), kIdleProgress);
  EXPECT_FALSE(t.app().launch_slot().claimed());
  // The slot was released, so a new Play is accepted; this one fails again.
  steps.install_neoforge = [](const LaunchJob&) -> Status { return make_error("again"); };
  EXPECT_EQ(play(steps), R"({"ok":true})");
  wait_for_launch_end();
}

// The window closed while the launch was preparing: the launcher is ending, so the game must not
// start (nobody would follow it), and no argument file with the token is written.
TEST_F(Launch, NoGameStartsOnceTheLaunchersEndIsDecided) {
  // An empty script: a game that started would record its arguments and exit at once.
  write_script(json::Value::array(), 0);
  LaunchSteps steps = fake_steps();
  steps.sync_modpack = [this, modpack = steps.sync_modpack](const LaunchJob& job) -> Status {
    // A condition that is always true decides the launcher's end in the middle of preparation;
    // end_if must report that it did.
    EXPECT_TRUE(t.app().helper_runs().end_if([] { return true; }));
    return modpack(job);
  };
  EXPECT_EQ(play(steps), R"({"ok":true})");
  wait_for_launch_end();

  EXPECT_FALSE(fs::exists(record_path())) << "the game was started";
  EXPECT_THAT(event_names(), ElementsAre("game:error \"the launcher is closing\"", "game:state \"idle\""));
  EXPECT_FALSE(t.app().state().running.copy());
  EXPECT_FALSE(t.app().launch_slot().claimed());
  // No temporary file owned by this process is left, so no argument file with the token remains.
  for (const auto& entry : fs::directory_iterator(t.root() / "private-tmp"))
    EXPECT_FALSE(platform::temporary_sibling_owner(entry.path().filename().string())) << entry.path();
}

// Once a game is marked as starting, the end is no longer decided: the close rule then sees it.
TEST_F(Launch, TheEndIsNotDecidedOnceTheGameStarts) {
  // The game stays running until released, so the close rule can be tried against a live game.
  write_script(json::Value::array({{{"wait_for_file", release_path().string()}}}), 0);
  EXPECT_EQ(play(fake_steps()), R"({"ok":true})");
  while (!fs::exists(record_path()) && t.events.named("game:error").empty()) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(t.events.named("game:error").empty());
  // With the game marked as running the condition is false, so the end is not decided and ending()
  // stays false.
  EXPECT_FALSE(t.app().helper_runs().end_if([this] { return !t.app().state().running.copy(); }));
  EXPECT_FALSE(t.app().helper_runs().ending());
  test::write_text(release_path(), "");
  wait_for_launch_end();
  EXPECT_THAT(event_names(), ElementsAre("game:state \"running\"", "game:state \"idle\"", "game:exit 0"));
}

// Another launcher preparing the same game folder holds it: this launch prepares nothing.
TEST_F(Launch, AGameFolderBeingPreparedElsewhereIsLeftAlone) {
  fs::create_directories(game());
  // This test holds the folder lock itself, playing the other launcher.
  auto other = platform::try_lock_folder(game());
  ASSERT_TRUE(other.ok() && other->held());
  bool prepared = false;
  LaunchSteps steps = fake_steps();
  // Must never run: the launch should give up before any step.
  steps.provision_java = [&](const LaunchJob&) -> Result<fs::path> {
    prepared = true;
    return make_error("prepared anyway");
  };
  EXPECT_EQ(play(steps), R"({"ok":true})");
  wait_for_launch_end();
  EXPECT_FALSE(prepared);
  EXPECT_THAT(event_names(), ElementsAre("game:error \"Другой лаунчер уже готовит игру к запуску. Попробуйте позже.\"",
                                         "game:state \"idle\""));
  EXPECT_THAT(lines_of(read_all(game() / "launch.log")).back(),
              HasSubstr("ERROR: Другой лаунчер уже готовит игру к запуску. Попробуйте позже."));
  EXPECT_FALSE(t.app().launch_slot().claimed());

  // Once the other is done, the launch goes on, and holds the folder only while preparing.
  *other = platform::FolderLock();
  write_script(json::Value::array(), 0);
  steps = fake_steps();
  steps.sync_modpack = [this, modpack = steps.sync_modpack](const LaunchJob& job) -> Status {
    // During preparation the launch holds the folder, so this try fails and its result is dropped
    // at once.
    EXPECT_FALSE(platform::try_lock_folder(game())->held());
    return modpack(job);
  };
  EXPECT_EQ(play(steps), R"({"ok":true})");
  wait_for_launch_end();
  EXPECT_TRUE(fs::exists(record_path()));
  // After the launch ended the folder is free again.
  EXPECT_TRUE(platform::try_lock_folder(game())->held());
}

TEST_F(Launch, AGameThatCannotStartEndsInTheFailureSequence) {
  LaunchSteps steps = fake_steps();
  // Returns a path where no program exists, so starting the game fails.
  steps.provision_java = [](const LaunchJob& job) -> Result<fs::path> { return job.game_dir / "no-such-java"; };
  EXPECT_EQ(play(steps), R"({"ok":true})");
  wait_for_launch_end();
  const auto events = event_names();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "game:state \"running\"");
  // The system's text alone, without the program's path.
  EXPECT_EQ(events[1], "game:error \"" + std::make_error_code(std::errc::no_such_file_or_directory).message() + "\"");
  EXPECT_EQ(events[2], "game:state \"idle\"");
  EXPECT_FALSE(t.app().state().running.copy());
  // The natives folder stays but is emptied after the failure.
  EXPECT_TRUE(fs::is_empty(t.root() / "private-tmp" / ("kelvaron-natives-" + std::string(kLaunchVersionId))));
  for (const auto& entry : fs::directory_iterator(t.root() / "private-tmp"))
    EXPECT_FALSE(platform::temporary_sibling_owner(entry.path().filename().string())) << entry.path();
}

TEST_F(Launch, RefusalsSayWhyAndLeaveNoTrace) {
  struct Case {
    std::function<void()> arrange;
    std::string reply;
    bool account_kept;
  };
  // Cases: already running, no account, validate answering "ok" as a string, an auth URL nobody
  // answers, a 403 from launch, and a launch reply that is not JSON. Only the first, and the two
  // refused after validation, keep the account.
  const Case cases[] = {
      {[&] { t.app().state().running.set(true); }, R"({"ok":false,"error":"Игра уже запущена"})", true},
      {[&] { t.app().state().store.lock()->auth.reset(); }, R"({"ok":false,"error":"Сначала войдите в аккаунт Kelvaron."})",
       false},
      {[&] { account.post("/api/auth/validate", Reply::json(R"({"ok":"true"})")); },
       R"({"ok":false,"error":"Сессия истекла. Войдите заново."})", false},
      {[&] { t.app().state().store.lock()->settings.authUrl = "http://127.0.0.1:1"; },
       R"({"ok":false,"error":"Сессия истекла. Войдите заново."})", false},
      {[&] { account.post("/api/auth/launch", Reply::json(R"({"ok":false,"nick":"x"})", 403)); },
       R"({"ok":false,"error":"Не удалось подготовить запуск. Войдите заново."})", true},
      {[&] { account.post("/api/auth/launch", Reply::text("<html>")); },
       R"({"ok":false,"error":"Некорректный ответ сервера."})", true},
  };
  for (const Case& c : cases) {
    // Each case starts from the same state: not running, both account replies ok, the account
    // stored and the auth URL on the loopback server.
    t.app().state().running.set(false);
    account.post("/api/auth/validate", Reply::json(R"({"ok":true})"));
    account.post("/api/auth/launch", Reply::json(R"({"ok":true})"));
    {
      auto store = t.app().state().store.lock();
      store->auth = AuthState{kToken, "Stored", "u"};
      store->settings.authUrl = account.url();
    }
    c.arrange();
    EXPECT_EQ(play(fake_steps()), c.reply);
    EXPECT_EQ(stored_auth().has_value(), c.account_kept) << c.reply;
  }
  // 3 = the last three cases, which reach this server's validate; the first two never ask, and the
  // fourth asks the dead URL.
  EXPECT_EQ(account.count("/api/auth/validate"), 3);
  // A refused Play emits nothing, writes no launch.log and leaves the slot free.
  EXPECT_TRUE(t.events.events().empty());
  EXPECT_FALSE(fs::exists(game() / "launch.log"));
  EXPECT_FALSE(t.app().launch_slot().claimed());
  // The token is not written to launcher.json in the clear.
  EXPECT_EQ(test::read_text(t.data_dir() / "launcher.json").find(kToken), std::string::npos);
}

TEST_F(Launch, TheRealStepsAreReachedThroughTheDispatcher) {
  // Through the dispatcher the real steps run, with every outside host on the dead port.
  EXPECT_EQ(t.call("game_launch")->json, R"({"ok":true})");
  wait_for_launch_end();
  // The first request sends the stored token as a JSON body.
  EXPECT_EQ(account.requests().at(0).body, std::string(R"({"token":")") + kToken + "\"}");
  EXPECT_THAT(lines_of(read_all(game() / "launch.log")),
              ElementsAre(HasSubstr("game_launch"), "1700000000 thread started", HasSubstr("1700000000 ERROR: ")));
  EXPECT_EQ(t.events.named("game:error").size(), 1u);
  EXPECT_EQ(progress(), kIdleProgress);
}

TEST(GameProgress, RunningHidesTheStage) {
  test::TestApp t;
  t.ready();
  // LaunchProgress fields in order: running, stage, file, done, total, speed.
  t.app().state().progress.set(LaunchProgress{false, "Моды", std::string("a.jar"), 3, 9, 100});
  EXPECT_EQ(t.call("game_progress")->json,
            R"({"running":false,"stage":"Моды","file":"a.jar","done":3,"total":9,"speed":100})");
  t.app().state().running.set(true);
  // The running flag comes from the state, not from the stored progress, and a running launch
  // reports an empty stage while file and counts stay.
  EXPECT_EQ(t.call("game_progress")->json,
            R"({"running":true,"stage":"","file":"a.jar","done":3,"total":9,"speed":100})");
}

}  // namespace
}  // namespace kv
