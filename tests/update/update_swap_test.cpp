#include "update/update_swap.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/linux/linux_services.hpp"
#include "support/test_app.hpp"
#include "update/swap_script.hpp"
#include "update/update_files.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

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

  test::TestApp t;
  StartRecorder recorder;
};

TEST_F(UpdateSwapTest, ACloseWhileAGameRunsIsRefusedAndWritesNothing) {
  test::write_text(staged(), "new");
  test::write_text(marker(), "1");
  t.app().state().running.set(true);
  EXPECT_FALSE(on_close_requested(t.app(), recorder.starter()));
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(script()));
  EXPECT_TRUE(recorder.started.empty());

  t.app().state().running.set(false);
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter()));
}

TEST_F(UpdateSwapTest, WithoutBothFilesTheCloseGoesOnAndTouchesNothing) {
  fs::remove(staged().parent_path());
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter()));
  EXPECT_FALSE(fs::exists(staged().parent_path()));  // not even the temporary folder is made

  fs::create_directories(staged().parent_path());
  test::write_text(marker(), "1");
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter()));
  EXPECT_TRUE(fs::exists(marker()));  // a marker without a staged file stays

  fs::remove(marker());
  test::write_text(staged(), "new");
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter()));
  EXPECT_TRUE(fs::exists(staged()));
  EXPECT_FALSE(fs::exists(script()));
  EXPECT_TRUE(recorder.started.empty());
}

TEST_F(UpdateSwapTest, AStagedUpdateConsumesTheMarkerAndStartsTheScript) {
  test::write_text(staged(), "new");
  test::write_text(marker(), "1");
  EXPECT_TRUE(on_close_requested(t.app(), recorder.starter()));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(fs::exists(staged()));
  EXPECT_EQ(test::read_text(script()), swap_script_text(executable(), staged(), ::getpid()));
  ASSERT_EQ(recorder.started.size(), 1u);
  EXPECT_EQ(recorder.started[0].program, swap_starter_spec(script()).program);
  EXPECT_EQ(recorder.started[0].args, swap_starter_spec(script()).args);
  EXPECT_EQ(recorder.started[0].creation_flags, platform::kCreateNoWindow);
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
  const bool closes = on_close_requested(t.app());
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

TEST_F(UpdateSwapTest, ApplyStartsTheRunningExecutableAsTheHandOverAndEnds) {
  test::write_text(staged(), "new");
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

// Folders whose temporary folder lies on another file system (/dev/shm) than the executable.
class SplitFolders final : public platform::Folders {
 public:
  SplitFolders(fs::path root, fs::path temp) : root_(std::move(root)), temp_(std::move(temp)) {}
  ~SplitFolders() override {
    std::error_code ec;
    fs::remove_all(temp_, ec);
  }
  Result<fs::path> app_data_dir() const override { return root_ / "data"; }
  Result<fs::path> resource_dir() const override { return root_ / "resources"; }
  Result<fs::path> executable_path() const override { return root_ / "bin" / "kelvaron-launcher"; }
  Result<fs::path> private_temp_dir() const override { return platform::ensure_private_dir(temp_); }

 private:
  fs::path root_;
  fs::path temp_;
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
// built one and does the hand-over itself; the downloaded "new launcher" is a script that records
// how it was started. The hand-over moves it from the temporary folder on another file system over
// the running executable and starts it without arguments.
TEST_F(UpdateSwapTest, AHandOverReplacesTheExecutableAndStartsIt) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  SplitFolders folders(t.root(), fs::path("/dev/shm") / ("kv-update-test-" + std::to_string(::getpid())));
  t.app().services().folders = &folders;
  auto staged_path = staged_file_path(t.app());
  ASSERT_TRUE(staged_path) << staged_path.message();

  fs::copy_file(KV_LAUNCHER_BINARY, executable());
  const fs::path log = t.root() / "started.log";
  // A descriptor of the launcher's that is not closed on exec must not reach the new program.
  const int null_fd = ::open("/dev/null", O_RDONLY);
  const int inheritable = ::dup2(null_fd, 200);
  ::close(null_fd);
  ASSERT_EQ(inheritable, 200);
  const std::string new_launcher = "#!/bin/sh\n"
                                   "[ -e /proc/$$/fd/200 ] && echo leaked >> '" + log.string() + "'\n"
                                   "echo \"started $*\" >> '" + log.string() + "'\n";
  test::write_text(*staged_path, new_launcher);
  fs::permissions(*staged_path, fs::perms(0600));  // as it would be on a noexec mount: never run there
  test::write_text(marker(), "1");

  auto reply = t.call("update_apply");
  ::close(inheritable);
  ASSERT_TRUE(reply && reply->ok) << (reply ? reply->json : "");
  EXPECT_EQ(t.exits, std::vector<int>{0});

  ASSERT_TRUE(wait_for_text(log, "started \n")) << (fs::exists(log) ? test::read_text(log) : "");
  EXPECT_EQ(test::read_text(executable()), new_launcher);
  struct stat st {};
  ASSERT_EQ(::stat(executable().c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_FALSE(fs::exists(*staged_path));
  EXPECT_TRUE(fs::exists(marker()));
}

}  // namespace
}  // namespace kv
