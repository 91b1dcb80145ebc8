#include "core/temporary_leftovers.hpp"

#include <gtest/gtest.h>

#include "launch/launch_log.hpp"
#include "launch/token_args.hpp"
#include "platform/files.hpp"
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

// The instance folder is the game's and the player's: their own files with a name that looks
// temporary stay. The launcher writes only the modpack's "mods" and "config" there, and only its
// own current form is swept from those.
TEST(TemporaryLeftovers, TheGamesAndThePlayersFoldersAreLeftAlone) {
  test::TestApp t;
  const std::string dead = std::to_string(test::ended_process_id());
  const fs::path instance = t.data_dir() / "game" / "instances" / "neoforge-21.1.251";
  const fs::path gone[] = {instance / "mods" / (".kv.tmp-" + dead + "-0"),
                           instance / "config" / "kelvaron" / (".kv.tmp-" + dead + "-2"),
                           t.data_dir() / "game" / "libraries" / "a" / "b" / (".kv.tmp-" + dead + "-3"),
                           t.data_dir() / "game" / (".kv.tmp-" + dead + "-4"),
                           t.data_dir() / "skins" / (".kv.tmp-" + dead + "-5")};
  const fs::path kept[] = {instance / "saves" / "World" / (".level.dat.tmp-" + dead + "-1"),
                           instance / "saves" / "World" / (".kv.tmp-" + dead + "-1"),
                           instance / "mods" / ".cache.tmp-12345678-0",
                           instance / "config" / (".client.toml.tmp-" + dead + "-0"),
                           instance / "config" / (".kv.tmp-" + dead + "-0.tmp-" + dead + "-1"),
                           instance / "resourcepacks" / (".kv.tmp-" + dead + "-0"),
                           instance / (".options.txt.tmp-" + dead + "-0")};
  for (const fs::path& path : gone) test::write_text(path, "half a file");
  for (const fs::path& path : kept) test::write_text(path, "the player's");

  t.ready();
  for (const fs::path& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

// The argument file holds the token, and a launcher killed while its game runs never removes
// it: its name carries the process id like every other temporary file, so the next start does.
TEST(TemporaryLeftovers, ArgumentFilesOfDeadLaunchersAreRemovedAtStartUp) {
  test::TestApp t;
  auto hidden = hide_token_arguments(t.app(), {"java", std::string(kTokenOption) + "secret-token"});
  ASSERT_TRUE(hidden.ok()) << hidden.message();
  ASSERT_EQ(hidden->args.size(), 2u);
  const fs::path own = hidden->args[1].substr(1);
  const std::string name = own.filename().string();
  const std::string pid = std::to_string(platform::current_process_id());
  ASSERT_EQ(platform::temporary_sibling_owner(name), platform::current_process_id()) << name;

  // The same file as a launcher that has ended left it.
  std::string left_name = name;
  left_name.replace(left_name.find("-" + pid + "-"), pid.size() + 2, "-" + std::to_string(test::ended_process_id()) + "-");
  const fs::path left = own.parent_path() / left_name;
  test::write_text(left, test::read_text(own));

  t.ready();
  EXPECT_FALSE(fs::exists(left)) << left;
  EXPECT_TRUE(fs::exists(own)) << own;  // this launcher's game may still be reading it
}

}  // namespace
}  // namespace kv
