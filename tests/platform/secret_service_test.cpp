// The key protection against a real GNOME keyring on a private session bus: locked, silent,
// prompting, and with its bus going away.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "core/store_file.hpp"
#include "platform/linux/linux_services.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using test::write_text;

constexpr const char* kKeyring = "org.freedesktop.secrets";
constexpr const char* kKeyringPath = "/org/freedesktop/secrets";
constexpr const char* kLogin = "/org/freedesktop/secrets/collection/login";

// Generous: these bound waiting in the harness, they measure nothing.
KeyringLimits test_limits() { return {std::chrono::seconds(2), std::chrono::seconds(10)}; }

// A connection of the test's own to the bus at `address` that outlives the bus; null after a
// test failure.
GDBusConnection* open_test_connection(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection == nullptr) {
    ADD_FAILURE() << "no connection to " << address << ": " << error->message;
    g_error_free(error);
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

// A connection of the test's own, for what it does to the keyring from outside.
class TestBus {
 public:
  explicit TestBus(const std::string& address) : connection_(open_test_connection(address)) {}
  ~TestBus() {
    if (connection_ != nullptr) g_object_unref(connection_);
  }
  TestBus(const TestBus&) = delete;
  TestBus& operator=(const TestBus&) = delete;

  // The reply (to unref), or null after a test failure.
  GVariant* call(const char* destination, const char* path, const char* interface, const char* method, GVariant* args,
                 const char* reply_type) {
    if (connection_ == nullptr) return nullptr;
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, destination, path, interface, method, args, G_VARIANT_TYPE(reply_type),
                                    G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (reply == nullptr) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return reply;
  }
  void call_and_forget(const char* destination, const char* path, const char* interface, const char* method,
                       GVariant* args, const char* reply_type) {
    if (GVariant* reply = call(destination, path, interface, method, args, reply_type)) g_variant_unref(reply);
  }

  bool has_owner(const char* name) {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", name), "(b)");
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
  }

  pid_t owner_pid(const char* name) {
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
    if (reply == nullptr) return -1;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
  }

  // What the bus gives the services it starts (the keyring's prompter).
  void set_activation_environment(const char* name, const std::string& value) {
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&entries, "{ss}", name, value.c_str());
    call_and_forget("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "UpdateActivationEnvironment", g_variant_new("(@a{ss})", g_variant_builder_end(&entries)), "()");
  }

  // A secret for this connection's own transfer session, unencrypted.
  GVariant* plain_secret(const std::string& value) {
    if (session_.empty()) {
      GVariant* opened = call(kKeyring, kKeyringPath, "org.freedesktop.Secret.Service", "OpenSession",
                              g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
      if (opened == nullptr) return nullptr;
      const gchar* session = nullptr;
      g_variant_get(opened, "(v&o)", nullptr, &session);
      session_ = session;
      g_variant_unref(opened);
    }
    return g_variant_new("(o@ay@ays)", session_.c_str(), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1), "text/plain");
  }

  void lock_login_keyring() {
    const char* collections[] = {kLogin, nullptr};
    call_and_forget(kKeyring, kKeyringPath, "org.freedesktop.Secret.Service", "Lock",
                    g_variant_new("(^ao)", collections), "(aoo)");
  }

  // What the login would do: gnome-keyring's own unlock with the password, no prompt.
  void unlock_login_keyring(const std::string& password) {
    if (GVariant* secret = plain_secret(password)) {
      call_and_forget(kKeyring, kKeyringPath, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                      "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", kLogin, secret), "()");
    }
  }

  // An item as earlier versions stored the key through libsecret: its schema as "xdg:schema",
  // the key in Base64 text.
  void store_key_as_earlier_versions(const std::string& folder, const std::string& base64_key) {
    GVariant* secret = plain_secret(base64_key);
    if (secret == nullptr) return;
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "folder", folder.c_str());
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", "community.kelvaron.launcher.ProtectionKey");
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string("earlier"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                          g_variant_builder_end(&attributes));
    call_and_forget(kKeyring, kLogin, "org.freedesktop.Secret.Collection", "CreateItem",
                    g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&properties), secret, TRUE), "(oo)");
  }

 private:
  GDBusConnection* connection_ = nullptr;
  std::string session_;
};

// A process held stopped for the scope: it keeps its bus name and answers nothing.
class Stopped {
 public:
  explicit Stopped(pid_t pid) : pid_(pid) {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  ~Stopped() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }

 private:
  pid_t pid_;
};

AuthState stored_account(const std::string& token) { return {token, "Steve", "u-1"}; }

// "launcher.json" holding the account, its token sealed by `protection`.
std::string file_with_account(DataProtection& protection) {
  StoreShape store = empty_store();
  store.settings.nickname = "Steve";
  store.auth = stored_account("tok-real");
  return store_file_text(store, protection);
}

std::optional<AuthState> account_in(const std::string& file_text) { return read_store(file_text).value().auth; }

// Against the keyring of tests/platform/with_keyring.sh (KV_SECRET_SERVICE_TEST set); elsewhere
// these are skipped so that no test touches a desktop's own keyring.
class RealSecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("KV_SECRET_SERVICE_TEST") == nullptr) GTEST_SKIP() << "needs tests/platform/with_keyring.sh";
    environment.values["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    bus = std::make_unique<TestBus>(environment.values["DBUS_SESSION_BUS_ADDRESS"]);
  }
  void TearDown() override {
    if (bus) bus->unlock_login_keyring("pw");  // the harness's password
  }
  std::unique_ptr<KeyProtection> protection() {
    return std::make_unique<KeyProtection>(key_file(), session_secret_service(environment, dir_.path(), test_limits()));
  }
  fs::path key_file() const { return dir_ / "protection.key"; }
  KeyStore::Lookup in_keyring() { return session_secret_service(environment, dir_.path(), test_limits())->load(); }

  test::TempDir dir_;
  test::FakeEnvironment environment;
  std::unique_ptr<TestBus> bus;
};

TEST_F(RealSecretService, KeepsTheKeyAndTakesOverAKeyFile) {
  const auto first = in_keyring();
  ASSERT_EQ(first.answer, KeyStore::Lookup::Answer::absent) << first.reason;

  // A key file of an earlier version moves into the keyring.
  const std::string sealed = KeyProtection(key_file()).protect("token-real").value();
  EXPECT_EQ(protection()->unprotect(sealed).value(), "token-real");
  EXPECT_FALSE(fs::exists(key_file()));
  auto kept = in_keyring();
  ASSERT_EQ(kept.answer, KeyStore::Lookup::Answer::found) << kept.reason;
  ASSERT_EQ(kept.keys.size(), 1u);
  EXPECT_EQ(kept.keys[0].size(), 32u);
  EXPECT_EQ(protection()->unprotect(sealed).value(), "token-real");

  // Another data folder has its own key.
  test::TempDir other;
  EXPECT_EQ(session_secret_service(environment, other.path())->load().answer, KeyStore::Lookup::Answer::absent);
  const std::string elsewhere =
      KeyProtection(other / "protection.key", session_secret_service(environment, other.path())).protect("token-other").value();
  EXPECT_FALSE(fs::exists(other / "protection.key"));
  EXPECT_FALSE(protection()->unprotect(elsewhere).ok());
}

TEST_F(RealSecretService, OpensWithTheKeyAnEarlierVersionStored) {
  const std::string key(32, 'A');
  write_text(key_file(), key);
  const std::string sealed = KeyProtection(key_file()).protect("tok-earlier").value();
  fs::remove(key_file());
  bus->store_key_as_earlier_versions(dir_.path().string(), "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUE=");
  EXPECT_EQ(protection()->unprotect(sealed).value(), "tok-earlier");
  EXPECT_FALSE(fs::exists(key_file()));
}

// The keyring holds the key but its collection is locked, and the unlock prompt goes unanswered
// (here no prompter can show): the stored account is neither shown nor lost, and no key is put
// over the keyring's.
TEST_F(RealSecretService, ALockedKeyringKeepsTheStoredAccount) {
  const std::string file = file_with_account(*protection());
  const std::string sealed = account_in(file)->token;
  ASSERT_FALSE(fs::exists(key_file()));
  write_text(dir_ / "launcher.json", file);
  bus->lock_login_keyring();

  std::string sealed_meanwhile;
  {
    auto locked = protection();
    StoreShape loaded = load_store(dir_ / "launcher.json", *locked).value();
    EXPECT_FALSE(loaded.auth);
    EXPECT_EQ(account_in(store_file_text(loaded, *locked)), stored_account(sealed));
    // A sign-in meanwhile is sealed with a key beside the keyring's, not over it.
    sealed_meanwhile = locked->protect("tok-meanwhile").value();
  }

  bus->unlock_login_keyring("pw");
  auto unlocked = protection();
  EXPECT_EQ(unlocked->unprotect(sealed).value(), "tok-real");
  EXPECT_EQ(unlocked->unprotect(sealed_meanwhile).value(), "tok-meanwhile");
  EXPECT_FALSE(fs::exists(key_file()));
  EXPECT_EQ(in_keyring().keys.size(), 2u);
}

// A keyring that does not answer: each call gives up, the account is kept as stored.
TEST_F(RealSecretService, AKeyringThatDoesNotAnswerKeepsTheStoredAccount) {
  const std::string file = file_with_account(*protection());
  const std::string sealed = account_in(file)->token;
  write_text(dir_ / "launcher.json", file);
  {
    Stopped silent_keyring(bus->owner_pid(kKeyring));
    auto silent = protection();
    StoreShape loaded = load_store(dir_ / "launcher.json", *silent).value();
    EXPECT_FALSE(loaded.auth);
    EXPECT_EQ(account_in(store_file_text(loaded, *silent)), stored_account(sealed));
    auto opened = silent->unprotect(sealed);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.message().find("unavailable"), std::string::npos) << opened.message();
  }
  EXPECT_EQ(protection()->unprotect(sealed).value(), "tok-real");
}

// A program started for the test, ended with the scope; it prints through a pipe.
class Helper {
 public:
  explicit Helper(const std::vector<std::string>& command) {
    auto program = find_program(command.front());
    if (!program) {
      ADD_FAILURE() << program.message();
      return;
    }
    ProcessSpec spec;
    spec.program = *program;
    spec.args.assign(command.begin() + 1, command.end());
    spec.pipe_output = true;
    auto started = start_process(spec);
    if (!started) {
      ADD_FAILURE() << started.message();
      return;
    }
    process_ = std::move(*started);
  }
  ~Helper() { end(); }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  int pid() const { return process_ ? process_->pid() : -1; }
  std::string first_line() {
    std::string line;
    char c = 0;
    while (process_ && process_->read_stdout(&c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void end() {
    if (!process_) return;
    process_->kill();
    (void)process_->wait();
    process_.reset();
  }

 private:
  std::unique_ptr<ChildProcess> process_;
};

bool has_program(const char* name) { return find_program(name).ok(); }

// Watches a bus, as a monitor (which only listens), for a call to a service.
class CallWatcher {
 public:
  CallWatcher(const std::string& address, const std::string& service) {
    connection_ = open_test_connection(address);
    if (connection_ == nullptr) return;
    GError* error = nullptr;
    g_dbus_connection_add_filter(connection_, &CallWatcher::filter, this, nullptr);
    const std::string rule = "type='method_call',destination='" + service + "'";
    const char* rules[] = {rule.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                                  g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  10000, nullptr, &error);
    if (reply == nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    g_variant_unref(reply);
  }
  ~CallWatcher() {
    if (connection_ != nullptr) g_object_unref(connection_);
  }
  bool wait_seen() {
    std::unique_lock lock(mutex_);
    return seen_changed_.wait_for(lock, std::chrono::seconds(60), [this] { return seen_; });
  }

 private:
  // Takes the calls it sees in, so that GLib answers none: a monitor must not send.
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    auto* self = static_cast<CallWatcher*>(data);
    {
      std::lock_guard lock(self->mutex_);
      self->seen_ = true;
    }
    self->seen_changed_.notify_all();
    g_object_unref(message);
    return nullptr;
  }

  GDBusConnection* connection_ = nullptr;
  std::mutex mutex_;
  std::condition_variable seen_changed_;
  bool seen_ = false;
};

// On a display the keyring shows its prompt for the password; nobody answers it here. The
// launcher withdraws it after its limit and keeps the stored account.
TEST_F(RealSecretService, AnUnansweredPromptIsWithdrawnAndTheAccountKept) {
  if (!has_program("Xvfb")) GTEST_SKIP() << "needs Xvfb for the keyring's prompt";
  Helper xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  const std::string display = xvfb.first_line();
  ASSERT_FALSE(display.empty());
  bus->set_activation_environment("DISPLAY", ":" + display);

  const std::string file = file_with_account(*protection());
  const std::string sealed = account_in(file)->token;
  write_text(dir_ / "launcher.json", file);
  bus->lock_login_keyring();
  const KeyringLimits short_prompt{std::chrono::seconds(2), std::chrono::seconds(3)};
  KeyProtection unanswered(key_file(), session_secret_service(environment, dir_.path(), short_prompt));
  StoreShape loaded = load_store(dir_ / "launcher.json", unanswered).value();
  EXPECT_FALSE(loaded.auth);
  EXPECT_EQ(account_in(store_file_text(loaded, unanswered)), stored_account(sealed));
  auto opened = unanswered.unprotect(sealed);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.message().find("not answered"), std::string::npos) << opened.message();
  bus->set_activation_environment("DISPLAY", "");
}

// The session bus goes away while a call waits on a keyring that does not answer, and before
// the next: the process goes on, and a new key is kept in the file.
TEST(SecretServiceBus, TheBusGoingAwayEndsNothing) {
  if (!has_program("dbus-daemon") || !has_program("gnome-keyring-daemon")) GTEST_SKIP() << "needs dbus and gnome-keyring";
  test::TempDir dir;
  // A bus of the test's own, starting nothing by itself.
  write_text(dir / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=)" + dir.path().string() + R"(</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>)");
  Helper bus_daemon({"dbus-daemon", "--nofork", "--config-file=" + (dir / "bus.conf").string(), "--print-address=1"});
  const std::string address = bus_daemon.first_line();
  ASSERT_FALSE(address.empty());

  fs::create_directories(dir / "home" / "run");
  fs::permissions(dir / "home" / "run", fs::perms::owner_all);
  const std::string home = (dir / "home").string();
  Helper keyring({"env", "DBUS_SESSION_BUS_ADDRESS=" + address, "HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/run",
                  "XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config", "gnome-keyring-daemon",
                  "--foreground", "--components=secrets"});
  {
    TestBus watcher(address);
    for (int i = 0; i < 300 && !watcher.has_owner(kKeyring); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(watcher.has_owner(kKeyring));
  }
  Stopped silent_keyring(keyring.pid());

  // As the process's own session bus too, where GLib's shared connection would go.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  test::FakeEnvironment environment;
  environment.values["DBUS_SESSION_BUS_ADDRESS"] = address;
  const std::string sealed_elsewhere = KeyProtection(dir / "other.key").protect("tok-other").value();
  // Calls bounded far beyond the test's own pace, so that the bus ends while one waits.
  const KeyringLimits patient{std::chrono::minutes(1), std::chrono::minutes(1)};
  KeyProtection protection(dir / "data" / "protection.key", session_secret_service(environment, dir / "data", patient));
  CallWatcher calls(address, kKeyring);
  auto pending = std::async(std::launch::async, [&] { return protection.unprotect(sealed_elsewhere); });
  ASSERT_TRUE(calls.wait_seen());
  bus_daemon.end();
  EXPECT_FALSE(pending.get().ok());

  KeyProtection after(dir / "data" / "protection.key", session_secret_service(environment, dir / "data", test_limits()));
  const std::string sealed = after.protect("tok-after").value();
  EXPECT_TRUE(fs::exists(dir / "data" / "protection.key"));
  EXPECT_EQ(KeyProtection(dir / "data" / "protection.key").unprotect(sealed).value(), "tok-after");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace kv::platform
