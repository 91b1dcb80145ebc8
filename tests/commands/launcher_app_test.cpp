#include "commands/launcher_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/store_file.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Lookup = platform::KeyStore::Lookup;

// A keyring that holds `key` and answers only once let go (or after a long while, so that a
// start-up that waits for it shows as a failure rather than a hang).
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  std::string key;

  void let_go() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

class GatedKeyring final : public platform::KeyStore {
 public:
  explicit GatedKeyring(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  Lookup load() override {
    std::unique_lock lock(gate_->mutex);
    gate_->opened.wait_for(lock, std::chrono::seconds(30), [this] { return gate_->open; });
    return {Lookup::Answer::found, {gate_->key}, {}};
  }
  Status add(std::string_view) override { return make_error("not here"); }

 private:
  std::shared_ptr<Gate> gate_;
};

class FixedKeyring final : public platform::KeyStore {
 public:
  explicit FixedKeyring(std::string key) : key_(std::move(key)) {}
  Lookup load() override { return {Lookup::Answer::found, {key_}, {}}; }
  Status add(std::string_view) override { return make_error("not here"); }

 private:
  std::string key_;
};

// The window's thread runs the setup hook before the window exists: it must not wait for the
// keyring. The page's first command waits for the store instead, and finds the account.
TEST(LauncherAppStart, TheSetupHookDoesNotWaitForTheKeyring) {
  test::TempDir home;
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  const fs::path data_dir = home / "community.kelvaron.launcher";
  auto gate = std::make_shared<Gate>();
  gate->key = std::string(32, 'k');

  StoreShape stored = empty_store();
  stored.settings.nickname = "Steve";
  stored.auth = AuthState{"tok-gated", "Steve", "u-1"};
  platform::KeyProtection sealer(home / "unused.key", std::make_unique<FixedKeyring>(gate->key));
  test::write_text(data_dir / "launcher.json", store_file_text(stored, sealer));

  LauncherApp launcher([gate](const platform::Environment&, const fs::path&) {
    return std::make_unique<GatedKeyring>(gate);
  });
  auto hooks = launcher.shell_hooks();
  test::RecordingEvents events;
  test::ScriptedDialogs dialogs;
  test::RecordingOpener opener;
  hooks.setup(events, dialogs, opener);
  EXPECT_FALSE(launcher.app().has_state()) << "the setup hook waited for the keyring";

  // The window's own commands and the close act while the keyring still holds the store.
  test::FakeWindow window;
  (void)hooks.dispatch("win_minimize", "{}", window);
  EXPECT_TRUE(window.minimized);
  EXPECT_TRUE(hooks.allow_close());
  EXPECT_FALSE(launcher.app().has_state()) << "a window command or the close waited for the keyring";
  // The close is decided: a launch being prepared from here on starts no game.
  EXPECT_TRUE(launcher.app().helper_runs().ending());

  gate->let_go();
  const std::string reply = test::reply_text(hooks.dispatch("store_get", "{}", window));
  EXPECT_NE(reply.find(R"("auth":{"nick":"Steve","uuid":"u-1"})"), std::string::npos) << reply;
  EXPECT_EQ(launcher.app().state().store.copy().auth->token, "tok-gated");
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kv
