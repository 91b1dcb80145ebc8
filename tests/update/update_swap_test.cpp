#include "update/update_swap.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/linux/linux_services.hpp"
#include "platform/system_facts.hpp"
#include "support/test_app.hpp"
#include "update/update_fixture.hpp"
#include "update/swap_script.hpp"
#include "update/update_files.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
constexpr platform::CloseSwap kScript = platform::CloseSwap::swap_script;
constexpr platform::CloseSwap kAfterClose = platform::CloseSwap::after_window_closed;

// Records what would have been started, and answers as a failed or a started process.
struct StartRecorder {
  std::vector<platform::ProcessSpec> started;
  ProcessStarter starter() {
    return [this](const platform::ProcessSpec& spec) -> Result<std::unique_ptr<platform::ChildProcess>> {
      started.push_back(spec);
      return make_error("not started in tests");
    };
  }
};

class UpdateSwapTest : public ::testing::Test {
 protected:
  UpdateSwapTest() {
    fs::create_directories(t.root() / "bin");
    fs::create_directories(t.root() / "private-tmp");
    t.ready();
  }
  fs::path executable() const { return t.root() / "bin" / "kelvaron-launcher"; }
  fs::path staged() const { return t.root() / "private-tmp" / kStagedFileName; }
  fs::path marker() const { return t.root() / "bin" / kUpdateMarkerName; }
  fs::path script() const { return t.root() / "bin" / kSwapScriptName; }

  static std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  }

  test::TestApp t;
  StartRecorder recorder;
  // A real program that answers as a newer launcher.
  const std::string new_build = test::launcher_image("9.9.9", "new build");
};

TEST_F(UpdateSwapTest, ACloseWhileAGameRunsIsRefusedAndWritesNothing) {
  test::write_text(staged(), "new");
  test::write_text(marker(), "1");
  t.app().state().running.set(true);
  EXPECT_FALSE(on_close_requested(t.app(), recorder.starter(), kScript));
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(script()));
  EXPECT_TRUE(recorder.started.empty());

  t.app().state().running.set(false);
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter(), kScript));
}

TEST_F(UpdateSwapTest, WithoutBothFilesTheCloseGoesOnAndTouchesNothing) {
  fs::remove(staged().parent_path());
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter(), kScript));
  EXPECT_FALSE(fs::exists(staged().parent_path()));  // not even the temporary folder is made

  fs::create_directories(staged().parent_path());
  test::write_text(marker(), "1");
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter(), kScript));
  EXPECT_TRUE(fs::exists(marker()));  // a marker without a staged file stays

  fs::remove(marker());
  test::write_text(staged(), "new");
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter(), kScript));
  EXPECT_TRUE(fs::exists(staged()));
  EXPECT_FALSE(fs::exists(script()));
  EXPECT_TRUE(recorder.started.empty());
}

TEST_F(UpdateSwapTest, AStagedUpdateConsumesTheMarkerAndStartsTheScript) {
  test::write_text(staged(), "new");
  test::write_text(marker(), "1");
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter(), kScript));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(fs::exists(staged()));
  EXPECT_EQ(test::read_text(script()), swap_script_text(executable(), staged(), ::getpid()));
  ASSERT_EQ(recorder.started.size(), 1u);
  EXPECT_EQ(recorder.started[0].program, swap_starter_spec(script()).program);
  EXPECT_EQ(recorder.started[0].args, swap_starter_spec(script()).args);
  EXPECT_EQ(recorder.started[0].creation_flags, platform::kCreateNoWindow);
}

// Here the program swaps itself once its window has closed: the close request starts nothing,
// writes no script and leaves the marker for the swap after the window.
TEST_F(UpdateSwapTest, OnThisSystemTheCloseStartsNothingAndTheSwapFollowsTheWindow) {
  ASSERT_EQ(platform::kThisSystem.close_swap, kAfterClose);
  test::write_text(executable(), test::program_image("old build"));
  test::write_text(staged(), new_build);
  test::write_text(marker(), "1");
  t.app().state().running.set(true);
  EXPECT_FALSE(on_close_requested(t.app(), recorder.starter()));
  t.app().state().running.set(false);
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter()));
  EXPECT_TRUE(recorder.started.empty());
  EXPECT_FALSE(fs::exists(script()));
  EXPECT_TRUE(fs::exists(marker()));

  ASSERT_TRUE(swap_after_window_closed(t.app()));
  EXPECT_TRUE(test::read_text(executable()) == new_build);
  struct stat st {};
  ASSERT_EQ(::stat(executable().c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_FALSE(fs::exists(staged()));
  EXPECT_FALSE(fs::exists(marker()));
}

// The marker is consumed by a swap that succeeded, and with the staged file by one whose file was
// refused (it would be copied and tried again at every close), the reason written to standard
// error; without both files nothing happens.
TEST_F(UpdateSwapTest, TheSwapAfterTheWindowConsumesTheMarkerBySwappingOrDroppingARefusedFile) {
  const std::string program = test::small_program();
  struct Case {
    std::string name;
    std::optional<std::string> staged;
    bool marker;
    bool swaps;
    bool refused = false;
    bool executable_gone = false;  // the path names no file: another instance swapped already
  };
  const Case cases[] = {
      {"a web page", "<html><body>Maintenance</body></html>", true, false, true},
      {"a program cut short", program.substr(0, program.size() * 3 / 10), true, false, true},
      {"a program for another processor", test::with_other_machine(program), true, false, true},
      {"a shared library", test::read_text(test::loaded_library("libz.so")), true, false, true},
      // It is tried before it is put in place.
      {"a program with an interpreter this system lacks", test::with_missing_interpreter(new_build), true, false, true},
      {"a program that is no launcher", test::read_text("/bin/true"), true, false, true},
      {"a staged file without a marker", new_build, false, false},
      {"a marker without a staged file", std::nullopt, true, false},
      {"the running executable gone from its path", new_build, true, false, false, true},
      {"a staged program with its marker", new_build, true, true},
  };
  for (const auto& c : cases) {
    fs::remove(executable());
    if (!c.executable_gone) test::write_text(executable(), test::program_image("old build"));
    fs::remove(staged());
    fs::remove(marker());
    if (c.staged) test::write_text(staged(), *c.staged);
    if (c.marker) test::write_text(marker(), "1");
    ::testing::internal::CaptureStderr();
    Status swapped = swap_after_window_closed(t.app());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(swapped.ok(), c.swaps || !(c.staged && c.marker)) << c.name;
    const bool kept = c.marker && !c.swaps && !c.refused;
    if (c.executable_gone) {
      EXPECT_FALSE(fs::exists(executable())) << c.name;
    } else {
      EXPECT_TRUE(test::read_text(executable()) == (c.swaps ? new_build : test::program_image("old build"))) << c.name;
      EXPECT_EQ(folder_names(t.root() / "bin").size(), kept ? 2u : 1u) << c.name;  // no copy left
    }
    EXPECT_EQ(fs::exists(marker()), kept) << c.name;
    EXPECT_EQ(fs::exists(staged()), c.staged && !c.swaps && !c.refused) << c.name;
    if (c.refused) {
      EXPECT_NE(said.find("refused and removed: " + swapped.message()), std::string::npos) << c.name << ": " << said;
    } else {
      EXPECT_EQ(said, "") << c.name;
    }
  }
  // Where the system swaps by script, nothing is done after the window.
  test::write_text(executable(), test::program_image("old build"));
  test::write_text(staged(), new_build);
  test::write_text(marker(), "1");
  EXPECT_TRUE(swap_after_window_closed(t.app(), kScript));
  EXPECT_TRUE(test::read_text(executable()) == test::program_image("old build"));
  EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(UpdateSwapTest, WithoutPowerShellTheCloseStillGoesOn) {
  if (platform::find_program("powershell")) GTEST_SKIP() << "PowerShell is installed here";
  // A "powershell" in the working folder is never taken for the real one.
  const fs::path planted = t.root() / "powershell";
  test::write_text(planted, "#!/bin/sh\ntouch '" + (t.root() / "planted-ran").string() + "'\n");
  fs::permissions(planted, fs::perms(0755));
  const fs::path previous = fs::current_path();
  fs::current_path(t.root());
  const bool started = start_program(swap_starter_spec(script())).ok();
  test::write_text(staged(), "new");
  test::write_text(marker(), "1");
  const bool closes = on_close_requested(t.app(), start_program, kScript);
  fs::current_path(previous);

  EXPECT_FALSE(started);
  EXPECT_TRUE(closes);
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(fs::exists(script()));
}

TEST_F(UpdateSwapTest, ApplyWithoutADownloadFailsAndKeepsRunning) {
  auto reply = t.call("update_apply");
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->json, R"("обновление не скачано")");
  EXPECT_TRUE(t.exits.empty());
}

// The hand-over would refuse it and start this version again: the launcher keeps running instead.
TEST_F(UpdateSwapTest, ApplyWithAStagedFileThatCannotBeAProgramFailsAndKeepsRunning) {
  test::write_text(staged(), "<html><body>Maintenance</body></html>\n");
  test::write_text(marker(), "1");
  EXPECT_EQ(apply_update(t.app(), recorder.starter()).message(), "обновление не скачано");
  EXPECT_TRUE(recorder.started.empty());
  EXPECT_TRUE(t.exits.empty());
}

// The launcher would end under a game being prepared or running, and nobody would follow it.
TEST_F(UpdateSwapTest, ApplyWhileALaunchIsUnderWayIsRefusedAndKeepsRunning) {
  test::write_text(staged(), test::program_image("new build"));
  test::write_text(marker(), "1");
  struct Case {
    const char* name;
    bool claimed;
    bool running;
  };
  for (const Case c : {Case{"preparing", true, false}, Case{"running", true, true}}) {
    SCOPED_TRACE(c.name);
    if (c.claimed) ASSERT_TRUE(t.app().launch_slot().try_claim());
    t.app().state().running.set(c.running);
    EXPECT_EQ(apply_update(t.app(), recorder.starter()).message(),
              "Нельзя обновить лаунчер, пока игра запускается или запущена.");
    EXPECT_TRUE(recorder.started.empty());
    EXPECT_TRUE(t.exits.empty());
    EXPECT_TRUE(fs::exists(marker()));
    EXPECT_TRUE(fs::exists(staged()));
    t.app().state().running.set(false);
    t.app().launch_slot().release();
  }
}

TEST_F(UpdateSwapTest, ApplyStartsTheRunningExecutableAsTheHandOverAndEnds) {
  test::write_text(staged(), test::program_image("new build"));
  test::write_text(marker(), "1");
  EXPECT_TRUE(apply_update(t.app(), recorder.starter()).message() == "not started in tests");
  EXPECT_TRUE(t.exits.empty());  // a failed start changes nothing

  auto started = [this](const platform::ProcessSpec& spec) -> Result<std::unique_ptr<platform::ChildProcess>> {
    recorder.started.push_back(spec);
    return platform::start_process({"/bin/true", {}, std::nullopt, false, 0});
  };
  ASSERT_TRUE(apply_update(t.app(), started).ok());
  ASSERT_EQ(recorder.started.size(), 2u);
  const auto& spec = recorder.started[1];
  EXPECT_EQ(spec.program, executable());  // nothing is started from the temporary folder
  EXPECT_EQ(spec.args, (std::vector<std::string>{"--replace", executable().string(), staged().string()}));
  EXPECT_EQ(spec.creation_flags, platform::kCreateNoWindow);
  EXPECT_EQ(t.exits, std::vector<int>{0});
  EXPECT_TRUE(fs::exists(marker()));  // the hand-over does not go through the close
}

// Folders whose temporary folder lies on another file system (/dev/shm) than the executable,
// where the real program finds it too: "kelvaron-<uid>" under TMPDIR, which is set while it lives.
class SplitFolders final : public platform::Folders {
 public:
  SplitFolders(fs::path root, fs::path temp_base) : root_(std::move(root)), temp_base_(std::move(temp_base)) {
    fs::create_directories(temp_base_);
    const char* previous = std::getenv("TMPDIR");
    if (previous) previous_tmpdir_ = previous;
    ::setenv("TMPDIR", temp_base_.c_str(), 1);
  }
  ~SplitFolders() override {
    if (previous_tmpdir_) ::setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
    else ::unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(temp_base_, ec);
  }
  Result<fs::path> app_data_dir() const override { return root_ / "data"; }
  Result<fs::path> resource_dir() const override { return root_ / "resources"; }
  Result<fs::path> executable_path() const override { return root_ / "bin" / "kelvaron-launcher"; }
  Result<fs::path> private_temp_dir() const override { return platform::LinuxFolders().private_temp_dir(); }

 private:
  fs::path root_;
  fs::path temp_base_;
  std::optional<std::string> previous_tmpdir_;
};

bool wait_for_text(const fs::path& path, const std::string& text) {
  for (int i = 0; i < 600; ++i) {
    std::error_code ec;
    if (fs::exists(path, ec) && test::read_text(path) == text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The whole road of `update_apply` with the real program: the installed launcher is a copy of the
// built one and does the hand-over itself; the downloaded "new launcher" is a program that records
// how it was started. The hand-over moves it from the temporary folder on another file system over
// the running executable and starts it without arguments.
TEST_F(UpdateSwapTest, AHandOverReplacesTheExecutableAndStartsIt) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  SplitFolders folders(t.root(), fs::path("/dev/shm") / ("kv-update-test-" + std::to_string(::getpid())));
  t.app().services().folders = &folders;
  auto staged_path = staged_file_path(t.app());
  ASSERT_TRUE(staged_path) << staged_path.message();

  fs::copy_file(KV_LAUNCHER_BINARY, executable());
  const fs::path log = t.root() / "bin" / "started.log";
  // A descriptor of the launcher's that is not closed on exec must not reach the new program.
  const int null_fd = ::open("/dev/null", O_RDONLY);
  const int inheritable = ::dup2(null_fd, 200);
  ::close(null_fd);
  ASSERT_EQ(inheritable, 200);
  const std::string new_launcher = test::launcher_image("9.9.9");
  test::write_text(*staged_path, new_launcher);
  fs::permissions(*staged_path, fs::perms(0600));  // as it would be on a noexec mount: never run there
  test::write_text(marker(), "1");

  auto reply = t.call("update_apply");
  ::close(inheritable);
  ASSERT_TRUE(reply && reply->ok) << (reply ? reply->json : "");
  EXPECT_EQ(t.exits, std::vector<int>{0});

  ASSERT_TRUE(wait_for_text(log, "started\n")) << (fs::exists(log) ? test::read_text(log) : "");
  EXPECT_TRUE(test::read_text(executable()) == new_launcher);
  struct stat st {};
  ASSERT_EQ(::stat(executable().c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_FALSE(fs::exists(*staged_path));
  EXPECT_TRUE(fs::exists(marker()));
}

}  // namespace
}  // namespace kv
