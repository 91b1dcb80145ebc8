// A real process saving "launcher.json" in a loop is killed with SIGKILL at random moments.
// After every kill the file must read and be one of the versions written, whole, the token must
// stand nowhere in the clear, and temporary files must not pile up: each start removes what the
// killed savers before it left, so only the last one's can remain.
#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "core/store_file.hpp"
#include "platform/linux/linux_services.hpp"
#include "platform/process.hpp"
#include "support/saved_versions.hpp"
#include "support/temp_dir.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 40;
constexpr std::uint64_t kVersionsPerRun = 1'000'000;

// Starts the saver and waits until its first save is done.
std::unique_ptr<platform::ChildProcess> start_saver(const fs::path& root, std::uint64_t first) {
  auto child = platform::start_process({.program = KV_STORE_SAVER,
                                        .args = {root.string(), std::to_string(first)},
                                        .pipe_output = true});
  if (!child) {
    ADD_FAILURE() << child.message();
    return nullptr;
  }
  std::string said;
  char buffer[64];
  while (said.find("ready\n") == std::string::npos) {
    const long got = (*child)->read_stdout(buffer, sizeof buffer);
    if (got <= 0) {
      ADD_FAILURE() << "the saver ended before its first save";
      return nullptr;
    }
    said.append(buffer, static_cast<std::size_t>(got));
  }
  return std::move(*child);
}

TEST(StoreCrash, AKilledSaveLeavesOneWholeVersionNoTokenInTheClearAndNoPileOfTemporaryFiles) {
  test::TempDir root;
  const fs::path data = root / "data";
  const fs::path store_file = data / "launcher.json";
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::uniform_int_distribution<int> pause_us(0, 30'000);

  for (int kill = 0; kill < kKills; ++kill) {
    const std::uint64_t first = kill * kVersionsPerRun;
    auto saver = start_saver(root.path(), first);
    ASSERT_TRUE(saver);
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    saver->kill();
    auto code = saver->wait();
    ASSERT_TRUE(code.ok()) << code.message();
    ASSERT_EQ(*code, 128 + 9) << "the saver must die by SIGKILL, not end on its own";

    SCOPED_TRACE("kill " + std::to_string(kill));
    const std::string text = test::read_text(store_file);
    auto as_read = read_store(text);
    ASSERT_TRUE(as_read.ok()) << as_read.message() << "\n" << text;
    platform::KeyProtection protection(data / "protection.key");
    auto loaded = load_store(store_file, protection);
    ASSERT_TRUE(loaded);
    auto number = test::saved_version_number(*loaded);
    ASSERT_TRUE(number) << text;
    EXPECT_GE(*number, first);
    EXPECT_LT(*number, first + kVersionsPerRun);
    EXPECT_EQ(*loaded, test::saved_version(*number)) << text;

    std::size_t leftovers = 0;
    for (const auto& item : fs::directory_iterator(data)) {
      const std::string bytes = test::read_text(item.path());
      EXPECT_EQ(bytes.find(test::kSavedToken), std::string::npos) << item.path() << " holds the token in the clear";
      const std::string name = item.path().filename().string();
      leftovers += name != "launcher.json" && name != "protection.key";
    }
    EXPECT_LE(leftovers, 1u) << "temporary files pile up";
  }
}

}  // namespace
}  // namespace kv
