#include "core/hand_over.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "core/new_executable.hpp"
#include "platform/linux/linux_services.hpp"
#include "platform/system_facts.hpp"
#include "support/program_images.hpp"
#include "support/temp_dir.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using std::chrono::milliseconds;

TEST(HandOver, OnlyTheFirstReplaceWithTwoPathsSelectsIt) {
  struct Case {
    Args args;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {{"exe"}, std::nullopt},
      {{"exe", "--other"}, std::nullopt},
      {{"exe", "--replace"}, std::nullopt},
      {{"exe", "--replace", "A"}, std::nullopt},
      {{"exe", "--replace", "", "B"}, std::nullopt},
      {{"exe", "-x", "y", "--replace", "A", "B"}, std::make_pair("A", "B")},
      {{"exe", "--replace", "", "B", "--replace", "A", "B"}, std::nullopt},
      {{"exe", "--replace", "A", "--replace", "B"}, std::make_pair("A", "--replace")},
      {{"exe", "--REPLACE", "A", "B"}, std::nullopt},
      {{"exe", "--replace=A", "B"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = find_hand_over(c.args);
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(found->target, c.expected->first);
      EXPECT_EQ(found->source, c.expected->second);
    }
  }
}

constexpr HandOverTiming kQuick{milliseconds(0), milliseconds(1), 3};

std::string file_bytes(const fs::path& path) { return test::read_text(path); }

// The program the tests hand over to: it records its starts in "started.log" beside itself.
void install_recorder(const fs::path& where) {
  fs::copy_file(KV_START_RECORDER, where, fs::copy_options::overwrite_existing);
}

std::string wait_for_log(const fs::path& log) {
  for (int i = 0; i < 400 && !fs::exists(log); ++i) std::this_thread::sleep_for(milliseconds(25));
  return fs::exists(log) ? test::read_text(log) : "";
}

bool is_executable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// The installed launcher at "bin/kelvaron-launcher", its private temporary folder "tmp".
class HandOverPlaces final : public platform::Folders {
 public:
  explicit HandOverPlaces(fs::path root, fs::path temp = {}) : root_(std::move(root)), temp_(std::move(temp)) {
    if (temp_.empty()) temp_ = root_ / "tmp";
    fs::create_directories(root_ / "bin");
  }
  Result<fs::path> app_data_dir() const override {
    data_dir_asked_ = true;
    return root_ / "data";
  }
  Result<fs::path> resource_dir() const override { return root_ / "resources"; }
  Result<fs::path> executable_path() const override { return root_ / "bin" / "kelvaron-launcher"; }
  Result<fs::path> private_temp_dir() const override { return platform::ensure_private_dir(temp_); }

  fs::path executable() const { return *executable_path(); }
  fs::path staged() const { return *staged_file_path(*this); }
  fs::path log() const { return root_ / "bin" / "started.log"; }
  fs::path marker() const { return root_ / "bin" / kUpdateMarkerName; }
  bool data_dir_asked() const { return data_dir_asked_; }

 private:
  fs::path root_;
  fs::path temp_;
  mutable std::atomic<bool> data_dir_asked_{false};
};

// A real program that answers as a newer launcher when asked who it is, and records its starts.
const std::string& new_build() {
  static const std::string bytes = test::launcher_image("9.9.9", "new build");
  return bytes;
}

TEST(HandOver, MovesTheStagedProgramOverTheTargetAndStartsIt) {
  test::TempDir dir;
  HandOverPlaces places(dir.path());
  test::write_text(places.executable(), "old");
  test::write_text(places.staged(), new_build());
  const std::string program = new_build();
  EXPECT_EQ(run_hand_over({places.executable(), places.staged()}, places, kQuick), 0);
  EXPECT_EQ(wait_for_log(places.log()), "started\n");  // no arguments: a normal start
  EXPECT_TRUE(file_bytes(places.executable()) == program);
  EXPECT_TRUE(is_executable(places.executable()));
  EXPECT_FALSE(fs::exists(places.staged()));
}

// An error page, a cut download or a program of another system never takes the place of the
// working launcher, which is started again as it was; the file is dropped with its marker.
TEST(HandOver, AStagedFileThatCannotBeAProgramLeavesTheTargetAndStartsIt) {
  const std::string program = test::small_program();
  const std::string signature(platform::kThisSystem.executable_signature);
  const std::string other_system = signature == "MZ" ? "\x7f" "ELF" : "MZ";
  struct Case {
    std::string name;
    std::optional<std::string> staged;  // nullopt: a link to a program instead of a file
    std::string expected_error;
  };
  const Case cases[] = {
      {"a web page", "<html><body>Maintenance</body></html>\n", "файл слишком мал для программы: 38 байт"},
      {"an empty file", "", "файл пуст"},
      {"a cut download", signature + std::string(100, 'x'),
       "файл слишком мал для программы: " + std::to_string(signature.size() + 100) + " байт"},
      {"another system's program", other_system + std::string(kSmallestExecutable, 'x'),
       "файл не является программой для этой системы"},
      {"a link", std::nullopt, "не обычный файл"},
      {"a program cut short", program.substr(0, program.size() / 2), "файл неполон: его заголовки указывают на "},
      {"a program for another processor", test::with_other_machine(program), "файл — программа для другого процессора"},
      {"a shared library", test::read_text(test::loaded_library("libz.so")), "файл — библиотека, а не программа"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    HandOverPlaces places(dir.path());
    install_recorder(places.executable());
    const std::string installed = file_bytes(places.executable());
    if (c.staged) {
      test::write_text(places.staged(), *c.staged);
    } else {
      fs::create_symlink(places.executable(), places.staged());
    }
    test::write_text(places.marker(), "1");
    Status checked = check_executable_file(places.staged());
    ASSERT_FALSE(checked) << c.name;
    EXPECT_NE(checked.message().find(c.expected_error), std::string::npos) << c.name << ": " << checked.message();

    EXPECT_EQ(run_hand_over({places.executable(), places.staged()}, places, kQuick), 0) << c.name;
    EXPECT_EQ(wait_for_log(places.log()), "started\n") << c.name;
    EXPECT_TRUE(file_bytes(places.executable()) == installed) << c.name;
    EXPECT_FALSE(fs::is_symlink(places.executable())) << c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(places.staged()))) << c.name;
    EXPECT_FALSE(fs::exists(places.marker())) << c.name;
  }
}

// No header proves that a program runs here: the staged file is tried, from a copy beside the
// target, before it takes the target's place. One that does not run, or does not answer as this
// launcher, leaves the working launcher, which is started again as it was, and no copy; the file
// is dropped with its marker.
TEST(HandOver, AStagedProgramThatDoesNotRunHereAsALauncherLeavesTheTargetAndStartsIt) {
  struct Case {
    std::string name;
    std::string staged;
    milliseconds bound;
  };
  const milliseconds generous(60000);  // only ends a failing case sooner
  const Case cases[] = {
      {"an interpreter this system lacks", test::with_missing_interpreter(new_build()), generous},
      {"a library that runs", test::read_text(test::loaded_library("libc.so.6")), generous},
      {"a foreign program", test::read_text("/bin/true"), generous},
      {"a program that never answers", test::answering_image("hang"), milliseconds(300)},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    HandOverPlaces places(dir.path());
    install_recorder(places.executable());
    const std::string installed = file_bytes(places.executable());
    test::write_text(places.staged(), c.staged);
    test::write_text(places.marker(), "1");
    HandOverTiming timing = kQuick;
    timing.trial = c.bound;
    EXPECT_EQ(run_hand_over({places.executable(), places.staged()}, places, timing), 0) << c.name;
    EXPECT_EQ(wait_for_log(places.log()), "started\n") << c.name;
    EXPECT_TRUE(file_bytes(places.executable()) == installed) << c.name;
    EXPECT_FALSE(fs::exists(places.staged())) << c.name;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path() / "bin")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kelvaron-launcher", "started.log"})) << c.name;
  }
}

// The last line of the log once it is "started" (the target's own start), or "" when none came.
std::string wait_for_target_start(const fs::path& log) {
  for (int i = 0; i < 2400; ++i) {
    const std::string text = fs::exists(log) ? test::read_text(log) : "";
    if (text == "started\n" || text.ends_with("\nstarted\n")) return text;
    std::this_thread::sleep_for(milliseconds(25));
  }
  return "";
}

// No later try changes what a refused file is: the old launcher is started again after the first,
// and the file and its marker are removed, the reason written to standard error, so that neither a
// close nor another hand-over tries it again.
TEST(HandOver, GivesUpAtTheFirstRefusalAndDropsTheRefusedFile) {
  test::TempDir dir;
  HandOverPlaces places(dir.path());
  install_recorder(places.executable());
  // No launcher: it records each try in the log, as a start with "--identity".
  test::write_text(places.staged(), test::program_image("no launcher"));
  test::write_text(places.marker(), "1");
  ASSERT_GT(kQuick.tries, 1);
  ::testing::internal::CaptureStderr();
  const int code = run_hand_over({places.executable(), places.staged()}, places, kQuick);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(wait_for_target_start(places.log()), "started --identity\nstarted\n");
  EXPECT_FALSE(fs::exists(places.staged()));
  EXPECT_FALSE(fs::exists(places.marker()));
  EXPECT_NE(said.find("refused and removed: программа не назвала себя лаунчером"), std::string::npos) << said;
}

// The launcher that asked for the hand-over may not have ended yet: the target, started while it
// still holds the data folder, would only bring that one's window forward and end with it.
TEST(HandOver, StartsTheTargetOnlyOnceTheEndingLauncherHasLetGoOfTheDataFolder) {
  test::TempDir dir;
  HandOverPlaces places(dir.path());
  install_recorder(places.executable());
  auto ending = std::make_unique<platform::InstanceClaim>(platform::claim_data_folder(dir.path() / "data"));
  ASSERT_TRUE(ending->first);
  HandOverTiming timing = kQuick;
  timing.ending_launcher = {std::chrono::minutes(1), milliseconds(10)};
  std::thread hand_over([&] { EXPECT_EQ(run_hand_over({places.executable(), places.staged()}, places, timing), 0); });
  for (int i = 0; i < 2400 && !places.data_dir_asked() && !fs::exists(places.log()); ++i)
    std::this_thread::sleep_for(milliseconds(25));
  EXPECT_FALSE(fs::exists(places.log())) << "started while the ending launcher held the data folder";
  ending.reset();
  hand_over.join();
  EXPECT_EQ(wait_for_log(places.log()), "started\n");
}

TEST(HandOver, AMissingSourceStillStartsTheUnchangedTarget) {
  test::TempDir dir;
  HandOverPlaces places(dir.path());
  install_recorder(places.executable());
  EXPECT_EQ(run_hand_over({places.executable(), places.staged()}, places, kQuick), 0);
  EXPECT_EQ(wait_for_log(places.log()), "started\n");
}

TEST(HandOver, CopiesAcrossFileSystemsIntoATemporaryNameFirst) {
  // /dev/shm is a different file system from the usual temporary folder.
  if (!fs::exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  test::TempDir dir;
  const fs::path temp = fs::path("/dev/shm") / ("kv-hand-over-" + std::to_string(::getpid()));
  HandOverPlaces places(dir.path(), temp);
  test::write_text(places.executable(), "old");
  test::write_text(places.staged(), new_build());
  const std::string program = new_build();
  const auto failed = replace_executable(places.staged(), places.executable());
  fs::remove_all(temp);
  ASSERT_FALSE(failed) << failed->error.message;
  EXPECT_TRUE(file_bytes(places.executable()) == program);
  EXPECT_TRUE(is_executable(places.executable()));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path() / "bin")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"kelvaron-launcher"});  // no copy left beside it
}

std::string octal(fs::perms mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
  return text;
}

// A launcher installed without write permission is replaced all the same, as the rename on one
// file system replaces it, and the new program keeps the executable's mode exactly, whatever the
// umask, across file systems and on one.
TEST(HandOver, TheReplacedExecutableKeepsItsModeExactly) {
  if (!fs::exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  struct Case {
    fs::perms mode;
    mode_t umask;
  };
  const Case cases[] = {{fs::perms(0555), 022}, {fs::perms(0700), 022}, {fs::perms(0750), 022}, {fs::perms(0755), 077}};
  for (const bool across : {true, false}) {
    for (const auto& c : cases) {
      const std::string name = (across ? "across, " : "one file system, ") + octal(c.mode);
      test::TempDir dir;
      const fs::path temp = across ? fs::path("/dev/shm") / ("kv-hand-over-mode-" + std::to_string(::getpid()))
                                   : dir.path() / "tmp";
      HandOverPlaces places(dir.path(), temp);
      test::write_text(places.executable(), test::program_image("old build"));
      fs::permissions(places.executable(), c.mode);
      test::write_text(places.staged(), new_build());
      const mode_t previous = ::umask(c.umask);
      const auto failed = replace_executable(places.staged(), places.executable());
      ::umask(previous);
      const bool staged_left = fs::exists(places.staged());
      fs::remove_all(temp);
      ASSERT_FALSE(failed) << name << ": " << failed->error.message;
      EXPECT_TRUE(file_bytes(places.executable()) == new_build()) << name;
      EXPECT_EQ(octal(fs::status(places.executable()).permissions()), octal(c.mode)) << name;
      EXPECT_FALSE(staged_left) << name;
    }
  }
}

// The default bounds admit the launcher's own build, the largest program there is, and refuse
// what passes them without reading it.
TEST(NewExecutable, TheDefaultBoundsAdmitTheLaunchersOwnBuildAndNoMore) {
  Status own = check_executable_file(KV_LAUNCHER_BINARY);
  EXPECT_TRUE(own) << own.message();
  EXPECT_TRUE(check_executable_size(kLargestExecutable));
  test::TempDir dir;
  const fs::path too_large = dir.path() / "too-large";
  test::write_text(too_large, test::small_program());
  fs::resize_file(too_large, kLargestExecutable + 1);  // sparse: nothing of it is on the disk
  Status refused = check_executable_file(too_large);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "файл слишком велик для программы: " + std::to_string(kLargestExecutable + 1) + " байт");
}

// The real program as `update_apply` starts it: a copy of the built launcher at "bin", its
// private temporary folder under TMPDIR.
class RealHandOver : public ::testing::Test {
 protected:
  RealHandOver() {
    fs::create_directories(dir.path() / "bin");
    fs::copy_file(KV_LAUNCHER_BINARY, executable());
  }
  fs::path executable() const { return dir.path() / "bin" / "kelvaron-launcher"; }
  fs::path temp_base() const { return dir.path() / "tmp"; }
  fs::path private_temp() const { return temp_base() / ("kelvaron-" + std::to_string(::getuid())); }
  fs::path staged() const { return private_temp() / kStagedFileName; }
  fs::path log() const { return dir.path() / "bin" / "started.log"; }

  // The exit status of `<prefix> env TMPDIR=… <executable> --replace <target> <source>`.
  int run(const std::string& target, const std::string& source, const std::string& prefix = "") {
    const std::string command = prefix + "env TMPDIR='" + temp_base().string() + "' '" + executable().string() +
                                "' --replace '" + target + "' '" + source + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  test::TempDir dir;
};

TEST_F(RealHandOver, AcceptsOnlyItsOwnExecutableAndTheStagedFile) {
  fs::create_directories(private_temp());
  fs::permissions(private_temp(), fs::perms::owner_all);
  const fs::path victim = dir.path() / "victim";
  const fs::path stranger = private_temp() / "other-file";
  const fs::path elsewhere = dir.path() / "elsewhere" / kStagedFileName;
  const fs::path link_to_executable = dir.path() / "link-to-launcher";
  fs::create_directories(elsewhere.parent_path());
  fs::create_symlink(executable(), link_to_executable);
  test::write_text(victim, "someone's file");
  for (const fs::path& program : {staged(), stranger, elsewhere}) install_recorder(program);
  const std::string launcher = file_bytes(executable());
  const std::string program = file_bytes(staged());

  struct Case {
    std::string name;
    fs::path target;
    fs::path source;
  };
  const Case cases[] = {
      {"another target", victim, staged()},
      {"a link to the executable as the target", link_to_executable, staged()},
      {"a relative target", "bin/kelvaron-launcher", staged()},
      {"another file of the private temporary folder", executable(), stranger},
      {"the staged name in another folder", executable(), elsewhere},
      {"the two swapped", staged(), executable()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.target.string(), c.source.string(), "cd '" + dir.path().string() + "' && "), kHandOverRefused)
        << c.name;
    EXPECT_EQ(file_bytes(victim), "someone's file") << c.name;
    EXPECT_TRUE(file_bytes(executable()) == launcher) << c.name;
    for (const fs::path& source : {staged(), stranger, elsewhere}) EXPECT_TRUE(file_bytes(source) == program) << c.name;
    EXPECT_TRUE(fs::is_symlink(link_to_executable)) << c.name;
    EXPECT_FALSE(fs::exists(log())) << c.name << ": something was started";
  }
}

// The copy from the temporary folder's file system reaches the disk before it takes the
// executable's name: a crash right after the rename never leaves an empty launcher.
TEST_F(RealHandOver, SyncsTheCopyBeforeItRenamesIt) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  const fs::path shm = fs::path("/dev/shm") / ("kv-hand-over-real-" + std::to_string(::getpid()));
  fs::remove_all(temp_base());
  fs::create_directories(shm);
  fs::create_directory_symlink(shm, temp_base());  // the private folder lies on the other file system
  fs::create_directories(private_temp());
  fs::permissions(private_temp(), fs::perms::owner_all);
  test::write_text(staged(), new_build());
  const std::string program = new_build();

  const fs::path trace = dir.path() / "trace";
  const int status = run(executable().string(), staged().string(),
                         // The leak check of a sanitizer build cannot run under a tracer.
                         "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o '" + trace.string() +
                             "' -e trace=fsync,fdatasync,rename,renameat,renameat2 ");
  const std::string started = wait_for_log(log());
  fs::remove_all(shm);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(started, "started\n");
  EXPECT_TRUE(file_bytes(executable()) == program);

  std::ifstream lines(trace);
  std::string line;
  bool synced = false;
  bool renamed = false;
  while (std::getline(lines, line)) {
    if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) synced = true;
    // The rename that put something in the executable's place (the first try, across file systems, fails).
    if (line.find("rename") != std::string::npos && line.find(executable().string() + "\"") != std::string::npos &&
        line.ends_with(" = 0")) {
      renamed = true;
      EXPECT_TRUE(synced) << "renamed before any sync: " << line;
      break;
    }
  }
  EXPECT_TRUE(renamed) << test::read_text(trace);
}

}  // namespace
}  // namespace kv
