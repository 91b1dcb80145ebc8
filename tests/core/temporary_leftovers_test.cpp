#include "core/temporary_leftovers.hpp"

#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "support/ended_process.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryLeftovers, StartUpRemovesThoseOfDeadLaunchersWhereverTheLauncherWrites) {
  test::TestApp t;
  const std::string dead = std::to_string(test::ended_process_id());
  const std::string alive = std::to_string(platform::current_process_id());
  const fs::path folders[] = {t.data_dir(), t.data_dir() / "game" / "versions" / "1.21.1", t.root() / "private-tmp",
                              t.root() / "bin"};
  std::vector<fs::path> gone, kept;
  for (const fs::path& folder : folders) {
    fs::create_directories(folder);
    gone.push_back(folder / (".kv.tmp-" + dead + "-0"));
    gone.push_back(folder / (".launcher.json.tmp-" + dead + "-1"));
    kept.push_back(folder / (".kv.tmp-" + alive + "-0"));  // another launcher may be writing it right now
  }
  kept.push_back(t.root() / (".kv.tmp-" + dead + "-0"));  // not a folder of the launcher
  for (const fs::path& path : gone) test::write_text(path, "half a file");
  for (const fs::path& path : kept) test::write_text(path, "keep");

  t.ready();
  for (const fs::path& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

}  // namespace
}  // namespace kv
