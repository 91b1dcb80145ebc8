#include "update/update_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "update/update_fixture.hpp"

namespace kv {
namespace {

using std::chrono::milliseconds;
using test::Reply;

class UpdateInstallTest : public test::UpdateFixture {
 protected:
  std::filesystem::path staged() const { return t.root() / "private-tmp" / kStagedFileName; }
  std::filesystem::path marker() const { return t.root() / "bin" / kUpdateMarkerName; }
  // What an earlier download left.
  void stage_earlier() {
    std::filesystem::create_directories(t.root() / "private-tmp");
    test::write_text(staged(), earlier);
    test::write_text(marker(), "1");
  }
  std::vector<std::string> temp_files() const { return file_names(t.root() / "private-tmp"); }
  std::vector<std::string> executable_folder() const { return file_names(t.root() / "bin"); }
  static std::vector<std::string> file_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Version 2.0 in the manifest, its launcher a real program that answers as version 2.0.
  void offer_new_build() {
    publish("2.0", server.url("/launcher.exe"));
    server.get("/launcher.exe", Reply::text(new_build));
  }
  const std::string new_build = test::launcher_image("2.0", "new build");
  const std::string earlier = test::program_image("earlier build");
};

TEST_F(UpdateInstallTest, WithoutANewerVersionNothingIsDownloaded) {
  publish("1.4.45", server.url("/launcher.exe"));
  server.get("/launcher.exe", Reply::text("new build"));
  auto reply = t.call("update_install");
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->json, R"("обновлений нет")");
  EXPECT_EQ(server.count("/launcher.exe"), 0);
  EXPECT_FALSE(std::filesystem::exists(staged()));
}

TEST_F(UpdateInstallTest, StagesAnExecutableFileAndThenTheMarker) {
  const std::string binary = test::launcher_image("1.5.0", std::string("\0\1", 2) + "new build");
  publish("1.5.0", server.url("/launcher.exe"));
  server.get("/launcher.exe", Reply::text(binary));
  auto reply = t.call("update_install");
  ASSERT_TRUE(reply && reply->ok) << (reply ? reply->json : "");
  EXPECT_EQ(reply->json, "null");
  EXPECT_TRUE(test::read_text(staged()) == binary);
  EXPECT_EQ(test::read_text(marker()), "1");

  server.get("/launcher.exe", Reply::text(test::launcher_image("1.5.0", "second build")));
  reply = t.call("update_install");
  ASSERT_TRUE(reply && reply->ok);
  EXPECT_TRUE(test::read_text(staged()) == test::launcher_image("1.5.0", "second build"));
  EXPECT_EQ(test::read_text(marker()), "1");
  EXPECT_EQ(temp_files(), std::vector<std::string>{kStagedFileName});  // no temporary leftovers
}

TEST_F(UpdateInstallTest, AFailedDownloadLeavesTheEarlierUpdateAsItWas) {
  Reply slow = Reply::text("late");
  slow.delay = milliseconds(5000);
  Reply cut = Reply::text(std::string(100000, 'x'));
  cut.cut_after = 5000;
  struct Case {
    std::string url;
    Reply reply;
    std::string expected_start;
    std::string expected_part;
    bool timed = false;  // only this case meets a short limit; the others decide by what was sent
  };
  const Case cases[] = {
      {"/404", Reply::text("gone", 404), "загрузка обновления: HTTP 404 Not Found", ""},
      {"/cut", cut, "error reading response body", ""},
      {"/slow", slow, "загрузка обновления: ", "timed out", true},
      // Only HTTPS leaves this machine: a plain-HTTP address elsewhere is refused before any connection.
      {"http://cdn.kelvaron.example/launcher.exe", Reply{}, "загрузка обновления: ",
       "plain HTTP is allowed only to loopback hosts"},
      {"/to-plain", Reply::redirect("http://cdn.kelvaron.example/launcher.exe"), "загрузка обновления: ",
       "plain HTTP is allowed only to loopback hosts"},
  };
  stage_earlier();
  const UpdateLimits short_limits{milliseconds(120000), milliseconds(1000)};
  for (const auto& c : cases) {
    const bool local = c.url.starts_with("/");
    if (local) server.get(c.url, c.reply);
    publish("2.0", local ? server.url(c.url) : c.url);
    Status installed = install_update(t.app(), c.timed ? short_limits : patient);
    ASSERT_FALSE(installed) << c.url;
    EXPECT_TRUE(installed.message().starts_with(c.expected_start)) << c.url << ": " << installed.message();
    EXPECT_NE(installed.message().find(c.expected_part), std::string::npos) << c.url << ": " << installed.message();
    EXPECT_TRUE(test::read_text(staged()) == earlier) << c.url;
    EXPECT_EQ(test::read_text(marker()), "1") << c.url;
    EXPECT_EQ(temp_files(), std::vector<std::string>{kStagedFileName}) << c.url;
  }
}

// The manifest carries no digest: a body that cannot be a program of this system is refused before
// anything is written, whatever status it came with.
TEST_F(UpdateInstallTest, ABodyThatCannotBeAProgramIsNotStaged) {
  const std::string signature(platform::kThisSystem.executable_signature);
  const std::string other_system = signature == "MZ" ? "\x7f" "ELF" : "MZ";
  struct Case {
    std::string body;
    std::string expected;
  };
  const std::string program = test::small_program();
  const Case cases[] = {
      {"<html><body>Maintenance</body></html>\n", "загрузка обновления: файл слишком мал для программы: 38 байт"},
      {"", "загрузка обновления: файл пуст"},
      {signature + std::string(kSmallestExecutable - signature.size() - 1, 'x'),
       "загрузка обновления: файл слишком мал для программы: " + std::to_string(kSmallestExecutable - 1) + " байт"},
      {other_system + std::string(kSmallestExecutable, '\0'), "загрузка обновления: файл не является программой для этой системы"},
      {"<html>" + std::string(kSmallestExecutable, ' ') + "</html>", "загрузка обновления: файл не является программой для этой системы"},
      // A real program, cut short as a reply that ends early without an error; built for another
      // processor; a shared library of the system.
      {program.substr(0, program.size() * 3 / 10),
       "загрузка обновления: файл неполон: его заголовки указывают на " + std::to_string(program.size()) +
           " байт, а в нём " + std::to_string(program.size() * 3 / 10)},
      {test::with_other_machine(program), "загрузка обновления: файл — программа для другого процессора"},
      {test::read_text(test::loaded_library("libz.so")), "загрузка обновления: файл — библиотека, а не программа"},
  };
  stage_earlier();
  publish("2.0", server.url("/launcher.exe"));
  for (const auto& c : cases) {
    server.get("/launcher.exe", Reply::text(c.body));
    auto reply = t.call("update_install");
    ASSERT_TRUE(reply);
    EXPECT_EQ(test::reply_text(reply), "rejected \"" + c.expected + "\"") << c.body.size();
    EXPECT_TRUE(test::read_text(staged()) == earlier);
    EXPECT_EQ(test::read_text(marker()), "1");
    EXPECT_EQ(temp_files(), std::vector<std::string>{kStagedFileName});
  }
  // The same program whole, answering as the version offered, is taken.
  server.get("/launcher.exe", Reply::text(new_build));
  EXPECT_TRUE(install_update(t.app(), patient));
  EXPECT_TRUE(test::read_text(staged()) == new_build);
}

// The launcher's real build (built as the version offered), the largest program there is, passes
// the default bounds of the download and of the check, and its try.
TEST_F(UpdateInstallTest, TheLaunchersRealBuildIsStagedWithTheDefaultBounds) {
  const std::string build = test::read_text(KV_NEXT_LAUNCHER);
  publish(KV_NEXT_LAUNCHER_VERSION, server.url("/launcher.exe"));
  server.get("/launcher.exe", Reply::text(build));
  UpdateLimits defaults;  // the time limits aside, which only make a failing test quicker
  defaults.check = patient.check;
  defaults.download = patient.download;
  defaults.trial = patient.trial;
  Status installed = install_update(t.app(), defaults);
  ASSERT_TRUE(installed) << installed.message();
  EXPECT_TRUE(test::read_text(staged()) == build);
  EXPECT_EQ(test::read_text(marker()), "1");
}

// The marker goes beside the executable: a folder that cannot take it is found before the
// download, which then never starts.
TEST_F(UpdateInstallTest, AnExecutableFolderThatCannotBeWrittenFailsBeforeTheDownload) {
  std::filesystem::remove_all(t.root() / "bin");
  offer_new_build();
  Status installed = install_update(t.app(), patient);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.message(), "запись обновления: " + (t.root() / "bin").string() + ": No such file or directory");
  EXPECT_EQ(server.count("/launcher.exe"), 0);
  EXPECT_FALSE(std::filesystem::exists(staged()));
}

TEST_F(UpdateInstallTest, AMarkerThatCannotBeWrittenFailsWithTheWriteText) {
  std::filesystem::create_directories(marker());  // the rename into place fails
  offer_new_build();
  Status installed = install_update(t.app(), patient);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.message(), "запись обновления: " + marker().string() + ": Is a directory");
  EXPECT_TRUE(test::read_text(staged()) == new_build);  // whole, and left for update_apply
}

// A body without end is cut at the bound as it arrives instead of filling the memory; the text is
// the client's, as for any body that cannot be read to its end.
TEST_F(UpdateInstallTest, AnEndlessBodyIsCutAtItsBound) {
  Reply endless = Reply::text(test::program_image("endless"));
  endless.endless = true;
  server.get("/launcher.exe", endless);
  publish("2.0", server.url("/launcher.exe"));
  stage_earlier();
  UpdateLimits bounded = patient;
  bounded.download_bytes = 1 << 20;
  Status installed = install_update(t.app(), bounded);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.message(), "error reading response body from url (" + server.url("/launcher.exe") +
                                     "): response body longer than 1048576 bytes");
  EXPECT_TRUE(test::read_text(staged()) == earlier);
  EXPECT_EQ(test::read_text(marker()), "1");
  EXPECT_EQ(temp_files(), std::vector<std::string>{kStagedFileName});
}

// The earlier download is still whole, so its marker still stands for it.
TEST_F(UpdateInstallTest, AStagedFileThatCannotBeWrittenLeavesTheEarlierUpdateAndItsMarker) {
  stage_earlier();
  std::filesystem::permissions(staged(), std::filesystem::perms::owner_read);
  offer_new_build();
  Status installed = install_update(t.app(), patient);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.message(), "запись обновления: " + staged().string() + ": Permission denied");
  EXPECT_TRUE(test::read_text(staged()) == earlier);
  EXPECT_EQ(test::read_text(marker()), "1");
  EXPECT_EQ(temp_files(), std::vector<std::string>{kStagedFileName});
}

TEST_F(UpdateInstallTest, AStagedFileThatCannotBePutInPlaceLeavesNoNewMarker) {
  std::filesystem::create_directories(staged());  // the rename into place fails
  offer_new_build();
  Status installed = install_update(t.app(), patient);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.message().starts_with("запись обновления: ")) << installed.message();
  EXPECT_FALSE(std::filesystem::exists(marker()));
  EXPECT_EQ(temp_files(), std::vector<std::string>{kStagedFileName});
}

// No header proves that a program runs here: the body is started once, from a copy beside the
// executable, and must say that it is this launcher of the version offered. Whatever else it does,
// nothing is staged, no marker written, and the executable's folder is left as it was.
TEST_F(UpdateInstallTest, ABodyThatDoesNotRunHereAsTheOfferedVersionIsNotStaged) {
  const std::string real_build = test::read_text(KV_LAUNCHER_BINARY);  // answers 1.4.45
  const std::string libc = test::read_text(test::loaded_library("libc.so.6"));
  const milliseconds generous(60000);  // only ends a failing test sooner
  struct Case {
    std::string name;
    std::string body;
    std::string expected;
    milliseconds bound;
  };
  const Case cases[] = {
      {"the real build with an interpreter this system lacks", test::with_missing_interpreter(real_build),
       "загрузка обновления: программа не запускается здесь: No such file or directory", generous},
      {"a library that runs", libc, "загрузка обновления: программа не назвала себя лаунчером", generous},
      {"a foreign program", test::read_text("/bin/true"), "загрузка обновления: программа не назвала себя лаунчером",
       generous},
      {"a foreign program that refuses the argument", test::read_text("/bin/ls"),
       "загрузка обновления: программа не запускается здесь: код выхода 2: ", generous},
      {"the real build, another version than the manifest's", real_build,
       "загрузка обновления: программа называет себя версией 1.4.45, а не 2.0", generous},
      {"a build that answers an older version", test::launcher_image("1.9.9"),
       "загрузка обновления: программа называет себя версией 1.9.9, а не 2.0", generous},
      {"a build that answers as the version offered but fails", test::launcher_image("2.0", "", 3),
       "загрузка обновления: программа не запускается здесь: код выхода 3", generous},
      {"another program's answer", test::answering_image("org.other.launcher 2.0"),
       "загрузка обновления: программа не назвала себя лаунчером", generous},
      {"a build that never answers", test::answering_image("hang"), "загрузка обновления: программа не ответила за 300 мс",
       milliseconds(300)},
  };
  test::write_text(t.root() / "bin" / "kelvaron-launcher", test::small_program());
  publish("2.0", server.url("/launcher.exe"));
  for (const auto& c : cases) {
    server.get("/launcher.exe", Reply::text(c.body));
    UpdateLimits limits = patient;
    limits.download = generous;  // the real build is large
    limits.trial = c.bound;
    Status installed = install_update(t.app(), limits);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_TRUE(installed.message().starts_with(c.expected)) << c.name << ": " << installed.message();
    EXPECT_FALSE(std::filesystem::exists(staged())) << c.name;
    EXPECT_EQ(executable_folder(), std::vector<std::string>{"kelvaron-launcher"}) << c.name;
    EXPECT_TRUE(test::read_text(t.root() / "bin" / "kelvaron-launcher") == test::small_program()) << c.name;
  }
}

// The tried build is judged by the check's own rule: one that the manifest's version would not be
// offered over is taken, however either writes the version, and is not downloaded again.
TEST_F(UpdateInstallTest, ABuildThatTheOfferedVersionWouldNotBeOfferedOverIsStaged) {
  struct Case {
    std::string manifest;
    std::string answered;
  };
  const Case cases[] = {{"9.9.99.0", "9.9.99"}, {"1.5", "1.5.0"}, {"+2.00", "2.0.0.0"}, {"2.0", "2.1"}};
  test::write_text(t.root() / "bin" / "kelvaron-launcher", test::small_program());
  for (const auto& c : cases) {
    const std::string build = test::launcher_image(c.answered, c.manifest);
    publish(c.manifest, server.url("/launcher.exe"));
    server.get("/launcher.exe", Reply::text(build));
    Status installed = install_update(t.app(), patient);
    EXPECT_TRUE(installed) << c.manifest << " / " << c.answered << ": " << installed.message();
    EXPECT_TRUE(test::read_text(staged()) == build) << c.manifest << " / " << c.answered;
  }
}

// The folder's check and the try leave nothing behind: after an update is staged, the executable's
// folder holds the executable and the marker only, the temporary folder the staged file only.
TEST_F(UpdateInstallTest, AStagedUpdateLeavesOnlyItsTwoFiles) {
  test::write_text(t.root() / "bin" / "kelvaron-launcher", test::small_program());
  offer_new_build();
  ASSERT_TRUE(install_update(t.app(), patient));
  EXPECT_EQ(executable_folder(), (std::vector<std::string>{"kelvaron-launcher", kUpdateMarkerName}));
  EXPECT_EQ(temp_files(), std::vector<std::string>{kStagedFileName});
}

// The processes whose program is a file of `folder`.
std::vector<int> programs_running_from(const std::filesystem::path& folder) {
  std::vector<int> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe.parent_path() == folder) pids.push_back(std::stoi(entry.path().filename().string()));
  }
  return pids;
}

// The try is one of the launcher's helper runs: a launcher that ends during it (its window closed,
// or an end signal) ends the tried program and removes its copy before it is gone.
TEST_F(UpdateInstallTest, ALauncherThatEndsDuringTheTryEndsItsProgramAndRemovesItsCopy) {
  const std::filesystem::path bin = t.root() / "bin";
  test::write_text(bin / "kelvaron-launcher", test::small_program());
  publish("2.0", server.url("/launcher.exe"));
  server.get("/launcher.exe", Reply::text(test::answering_image("hang")));
  Status installed;
  std::thread install([&] { installed = install_update(t.app(), patient); });
  std::vector<int> tried;
  for (int i = 0; i < 6000 && tried.empty(); ++i) {
    tried = programs_running_from(bin);
    if (tried.empty()) std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(tried.size(), 1u);  // joined below in any case
  EXPECT_TRUE(t.app().helper_runs().end_all(std::chrono::seconds(60)));
  EXPECT_EQ(programs_running_from(bin), std::vector<int>{});
  EXPECT_EQ(executable_folder(), std::vector<std::string>{"kelvaron-launcher"});
  install.join();
  EXPECT_FALSE(installed);
  EXPECT_FALSE(std::filesystem::exists(staged()));
}

TEST_F(UpdateInstallTest, TheCheckErrorIsPassedOn) {
  auto reply = t.call("update_install");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->json, R"("проверка обновлений: HTTP 404 Not Found")");
}

}  // namespace
}  // namespace kv
