// The key protection against a real GNOME keyring on a private session bus: locked, silent,
// prompting, and with its bus going away.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "common/base64.hpp"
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

// Generous: these bound waiting in the harness, they measure nothing. A test that wants a bound to
// lapse sets its own, against a service that never answers.
KeyringLimits test_limits() { return {std::chrono::seconds(30), std::chrono::seconds(60), std::chrono::seconds(60)}; }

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
// over or beside the keyring's.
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
  // The key of meanwhile stays in its file: the keyring gets no second item.
  EXPECT_TRUE(fs::exists(key_file()));
  EXPECT_EQ(in_keyring().keys.size(), 1u);
}

// A keyring that does not answer: each call gives up, the account is kept as stored.
TEST_F(RealSecretService, AKeyringThatDoesNotAnswerKeepsTheStoredAccount) {
  const std::string file = file_with_account(*protection());
  const std::string sealed = account_in(file)->token;
  write_text(dir_ / "launcher.json", file);
  {
    Stopped silent_keyring(bus->owner_pid(kKeyring));
    const KeyringLimits short_calls{std::chrono::seconds(1), std::chrono::seconds(1), std::chrono::seconds(1)};
    auto silent = std::make_unique<KeyProtection>(key_file(), session_secret_service(environment, dir_.path(), short_calls));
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
  const KeyringLimits short_prompt{std::chrono::seconds(30), std::chrono::seconds(3)};  // only the prompt lapses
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
// A message bus of the test's own in `dir`. It starts nothing by itself unless given a folder of
// service files, as a desktop's session bus starts its keyring at the first call.
class PrivateBus {
 public:
  explicit PrivateBus(const fs::path& dir, const std::optional<fs::path>& services = std::nullopt) {
    const std::string service_dir = services ? "<servicedir>" + services->string() + "</servicedir>" : "";
    write_text(dir / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=)" + dir.string() + "</listen>" + service_dir + R"(
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>)");
    daemon_ = std::make_unique<Helper>(std::vector<std::string>{
        "dbus-daemon", "--nofork", "--config-file=" + (dir / "bus.conf").string(), "--print-address=1"});
    address_ = daemon_->first_line();
    if (address_.empty()) ADD_FAILURE() << "the bus did not start";
  }
  const std::string& address() const { return address_; }
  void end() { daemon_->end(); }

 private:
  std::unique_ptr<Helper> daemon_;
  std::string address_;
};

// The environment of a keyring daemon with a fresh home folder below `dir`.
std::vector<std::string> keyring_home(const fs::path& dir) {
  fs::create_directories(dir / "home" / "run");
  fs::permissions(dir / "home" / "run", fs::perms::owner_all);
  const std::string home = (dir / "home").string();
  return {"HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/run", "XDG_DATA_HOME=" + home + "/data",
          "XDG_CONFIG_HOME=" + home + "/config"};
}

bool wait_for_owner(const std::string& address, const char* name, std::chrono::seconds limit) {
  TestBus watcher(address);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!watcher.has_owner(name)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

TEST(SecretServiceBus, TheBusGoingAwayEndsNothing) {
  if (!has_program("dbus-daemon") || !has_program("gnome-keyring-daemon")) GTEST_SKIP() << "needs dbus and gnome-keyring";
  test::TempDir dir;
  PrivateBus bus_daemon(dir.path());
  const std::string address = bus_daemon.address();
  ASSERT_FALSE(address.empty());

  std::vector<std::string> command{"env", "DBUS_SESSION_BUS_ADDRESS=" + address};
  for (auto& variable : keyring_home(dir.path())) command.push_back(variable);
  for (const char* word : {"gnome-keyring-daemon", "--foreground", "--components=secrets"}) command.emplace_back(word);
  Helper keyring(command);
  ASSERT_TRUE(wait_for_owner(address, kKeyring, std::chrono::seconds(30)));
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

// A real GNOME keyring that the bus starts at the first call to it, `delay` later than asked,
// as after a login on a busy machine.
class LateKeyring {
 public:
  LateKeyring(const fs::path& dir, int delay_seconds) {
    fs::create_directories(dir / "services");
    std::string exports;
    for (const auto& variable : keyring_home(dir)) exports += " '" + variable + "'";
    write_text(dir / "late-keyring.sh", "#!/bin/sh\nsleep " + std::to_string(delay_seconds) + "\nexport" + exports +
                                            " DBUS_SESSION_BUS_ADDRESS=\"$DBUS_STARTER_ADDRESS\"\n"
                                            "printf pw | exec gnome-keyring-daemon --unlock --foreground "
                                            "--components=secrets\n");
    fs::permissions(dir / "late-keyring.sh", fs::perms::owner_all);
    write_text(dir / "services" / "org.freedesktop.secrets.service",
               "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" + (dir / "late-keyring.sh").string() + "\n");
    bus_ = std::make_unique<PrivateBus>(dir, dir / "services");
    environment.values["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
  }
  ~LateKeyring() {
    // The keyring ends with its bus.
    if (bus_) bus_->end();
  }
  LateKeyring(const LateKeyring&) = delete;
  LateKeyring& operator=(const LateKeyring&) = delete;

  bool up(std::chrono::seconds limit) { return wait_for_owner(bus_->address(), kKeyring, limit); }
  KeyStore::Lookup held(const fs::path& data_dir) {
    return session_secret_service(environment, data_dir, test_limits())->load();
  }

  test::FakeEnvironment environment;

 private:
  std::unique_ptr<PrivateBus> bus_;
};

bool can_start_a_keyring() { return has_program("dbus-daemon") && has_program("gnome-keyring-daemon"); }

// The first call waits for the bus to start the keyring, longer than any other call: the key
// goes to the keyring, not to a file, and later sign-ins add no item beside it.
TEST(SecretServiceBus, AKeyringTheBusStartsLateKeepsTheKey) {
  if (!can_start_a_keyring()) GTEST_SKIP() << "needs dbus and gnome-keyring";
  test::TempDir dir;
  // Later than any other call may take, far sooner than the first call's bound.
  LateKeyring late(dir.path(), 8);
  const fs::path data = dir / "data";
  const KeyringLimits limits{std::chrono::seconds(5), std::chrono::seconds(60), std::chrono::seconds(60)};

  std::string sealed;
  {
    KeyProtection first_start(data / "protection.key", session_secret_service(late.environment, data, limits));
    sealed = first_start.protect("tok-late").value();
  }
  EXPECT_FALSE(fs::exists(data / "protection.key"));
  auto held = late.held(data);
  ASSERT_EQ(held.answer, KeyStore::Lookup::Answer::found) << held.reason;
  EXPECT_EQ(held.keys.size(), 1u);

  for (const char* token : {"tok-again", "tok-third"}) {
    KeyProtection next_start(data / "protection.key", session_secret_service(late.environment, data, limits));
    EXPECT_EQ(next_start.unprotect(sealed).value(), "tok-late");
    EXPECT_EQ(next_start.unprotect(next_start.protect(token).value()).value(), token);
  }
  EXPECT_EQ(late.held(data).keys.size(), 1u);
  EXPECT_FALSE(fs::exists(data / "protection.key"));
}

// A keyring slower still than the first call's bound is asked once more when the key is next
// needed: a sign-in then goes to the keyring, not to a file.
TEST(SecretServiceBus, AKeyringLaterThanItsBoundIsAskedOnceMore) {
  if (!can_start_a_keyring()) GTEST_SKIP() << "needs dbus and gnome-keyring";
  test::TempDir dir;
  LateKeyring late(dir.path(), 3);
  const fs::path data = dir / "data";
  const KeyringLimits short_first_call{std::chrono::seconds(30), std::chrono::seconds(60), std::chrono::seconds(1)};
  KeyProtection protection(data / "protection.key", session_secret_service(late.environment, data, short_first_call));

  const std::string sealed_elsewhere = KeyProtection(dir / "other.key").protect("tok-other").value();
  auto opened = protection.unprotect(sealed_elsewhere);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.message().find("unavailable"), std::string::npos) << opened.message();

  ASSERT_TRUE(late.up(std::chrono::seconds(30)));
  const std::string sealed = protection.protect("tok-signed-in").value();
  EXPECT_FALSE(fs::exists(data / "protection.key"));
  auto held = late.held(data);
  ASSERT_EQ(held.answer, KeyStore::Lookup::Answer::found) << held.reason;
  EXPECT_EQ(held.keys.size(), 1u);
  EXPECT_EQ(protection.unprotect(sealed).value(), "tok-signed-in");
}

// A Secret Service of the test's own on a private bus: one locked item holding `key`, unlocked
// through a prompt that answers, stays unanswered, or ends with a signal of another shape; or
// a service that holds its name and answers nothing at all. It records the calls it receives.
class FakeSecretService {
 public:
  enum class Prompt { answers, unanswered, odd_signal };
  struct Behaviour {
    Prompt prompt = Prompt::answers;
    bool silent = false;
  };

  FakeSecretService(const std::string& address, const std::string& key, Behaviour behaviour)
      : key_text_(base64_encode(key)), behaviour_(behaviour) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [this] { return started_; });
  }
  ~FakeSecretService() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    g_main_context_wakeup(context_);
    thread_.join();
    g_main_context_unref(context_);
  }
  FakeSecretService(const FakeSecretService&) = delete;
  FakeSecretService& operator=(const FakeSecretService&) = delete;

  bool ready() {
    std::lock_guard lock(mutex_);
    return ready_;
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static constexpr const char* kItem = "/org/freedesktop/secrets/collection/login/1";
  static constexpr const char* kPrompt = "/org/freedesktop/secrets/prompt/p1";
  static constexpr const char* kInterfaces = R"(<node>
 <interface name='org.freedesktop.Secret.Service'>
  <method name='OpenSession'><arg type='s' direction='in'/><arg type='v' direction='in'/>
   <arg type='v' direction='out'/><arg type='o' direction='out'/></method>
  <method name='SearchItems'><arg type='a{ss}' direction='in'/><arg type='ao' direction='out'/>
   <arg type='ao' direction='out'/></method>
  <method name='Unlock'><arg type='ao' direction='in'/><arg type='ao' direction='out'/><arg type='o' direction='out'/></method>
  <method name='GetSecrets'><arg type='ao' direction='in'/><arg type='o' direction='in'/>
   <arg type='a{o(oayays)}' direction='out'/></method>
 </interface>
 <interface name='org.freedesktop.Secret.Prompt'>
  <method name='Prompt'><arg type='s' direction='in'/></method>
  <method name='Dismiss'/>
  <signal name='Completed'><arg type='b'/><arg type='v'/></signal>
 </interface>
</node>)";

  void serve(const std::string& address) {
    g_main_context_push_thread_default(context_);
    GDBusConnection* connection = open_test_connection(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
    bool owned = false;
    if (connection != nullptr && node != nullptr) {
      static const GDBusInterfaceVTable vtable{&FakeSecretService::on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(connection, kKeyringPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
      g_dbus_connection_register_object(connection, kPrompt, node->interfaces[1], &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", kKeyring, 0u), G_VARIANT_TYPE("(u)"),
                                                    G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
      owned = reply != nullptr;
      if (reply != nullptr) g_variant_unref(reply);
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
      ready_ = owned;
    }
    changed_.notify_all();
    while (true) {
      {
        std::lock_guard lock(mutex_);
        if (stop_) break;
      }
      g_main_context_iteration(context_, TRUE);
    }
    for (auto* waiting : unanswered_)
      g_dbus_method_invocation_return_dbus_error(waiting, "org.freedesktop.DBus.Error.Failed", "ending");
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (connection != nullptr) {
      g_dbus_connection_flush_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }

  static void on_call(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    static_cast<FakeSecretService*>(data)->answer(connection, method, parameters, invocation);
  }

  static GVariant* objects(bool with_item) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("ao"));
    if (with_item) g_variant_builder_add(&list, "o", kItem);
    return g_variant_builder_end(&list);
  }

  void answer(GDBusConnection* connection, const std::string& method, GVariant* parameters,
              GDBusMethodInvocation* invocation) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(method);
    }
    if (behaviour_.silent) {
      unanswered_.push_back(invocation);
      return;
    }
    GVariant* reply = nullptr;
    if (method == "OpenSession") {
      reply = g_variant_new("(@vo)", g_variant_new_variant(g_variant_new_string("")), "/org/freedesktop/secrets/session/1");
    } else if (method == "SearchItems") {
      reply = g_variant_new("(@ao@ao)", objects(!locked_), objects(locked_));
    } else if (method == "Unlock") {
      reply = g_variant_new("(@aoo)", objects(!locked_), locked_ ? kPrompt : "/");
    } else if (method == "GetSecrets") {
      const gchar* session = nullptr;
      g_variant_get(parameters, "(@ao&o)", nullptr, &session);
      GVariantBuilder secrets;
      g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{o(oayays)}"));
      if (!locked_) {
        g_variant_builder_add(&secrets, "{o(o@ay@ays)}", kItem, session,
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, key_text_.data(), key_text_.size(), 1),
                              "text/plain");
      }
      reply = g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&secrets));
    } else if (method == "Prompt") {
      if (behaviour_.prompt == Prompt::answers) {
        locked_ = false;
        g_dbus_connection_emit_signal(connection, nullptr, kPrompt, "org.freedesktop.Secret.Prompt", "Completed",
                                      g_variant_new("(b@v)", FALSE, g_variant_new_variant(objects(true))), nullptr);
      } else if (behaviour_.prompt == Prompt::odd_signal) {
        g_dbus_connection_emit_signal(connection, nullptr, kPrompt, "org.freedesktop.Secret.Prompt", "Completed",
                                      g_variant_new("(s)", "done"), nullptr);
      }
    }
    g_dbus_method_invocation_return_value(invocation, reply);
  }

  std::string key_text_;
  Behaviour behaviour_;
  bool locked_ = true;                                // the service thread's own
  std::vector<GDBusMethodInvocation*> unanswered_;    // the service thread's own
  GMainContext* context_ = g_main_context_new();
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool ready_ = false;
  bool stop_ = false;
  std::vector<std::string> calls_;
  std::thread thread_;
};

// Counts GLib's critical warnings (a value read as a type it is not) while it lives.
class CriticalCounter {
 public:
  CriticalCounter()
      : handler_(g_log_set_handler("GLib", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                                   &CriticalCounter::count, this)) {}
  ~CriticalCounter() { g_log_remove_handler("GLib", handler_); }
  CriticalCounter(const CriticalCounter&) = delete;
  CriticalCounter& operator=(const CriticalCounter&) = delete;
  int seen() const { return seen_; }

 private:
  static void count(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
    ++static_cast<CriticalCounter*>(data)->seen_;
    std::fprintf(stderr, "GLib critical: %s\n", message);
  }
  std::atomic<int> seen_{0};
  guint handler_;
};

class FakeSecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_program("dbus-daemon")) GTEST_SKIP() << "needs dbus";
    bus = std::make_unique<PrivateBus>(dir_.path());
    environment.values["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
    write_text(dir_ / "held.key", key);
    sealed = KeyProtection(dir_ / "held.key").protect("tok-held").value();
  }
  std::unique_ptr<KeyStore> service(KeyringLimits limits) {
    return session_secret_service(environment, dir_ / "data", limits);
  }

  test::TempDir dir_;
  std::unique_ptr<PrivateBus> bus;
  test::FakeEnvironment environment;
  const std::string key = std::string(32, 'A');
  std::string sealed;  // with `key`
};

// Locked, then the prompt: what the player does at it decides whether the account opens, and a
// prompt left unanswered is withdrawn on the bus.
TEST_F(FakeSecretServiceTest, WhatThePlayerDoesAtTheUnlockPrompt) {
  struct Case {
    const char* name;
    FakeSecretService::Prompt prompt;
    KeyStore::Lookup::Answer answer;
    const char* reason;
    std::vector<std::string> calls;
  };
  // Only the prompt left unanswered meets a short bound; the others decide by what the service did.
  const KeyringLimits patient{std::chrono::seconds(30), std::chrono::seconds(60), std::chrono::seconds(30)};
  const KeyringLimits short_prompt{std::chrono::seconds(30), std::chrono::milliseconds(500), std::chrono::seconds(30)};
  const Case cases[] = {
      {"unlocked", FakeSecretService::Prompt::answers, KeyStore::Lookup::Answer::found, "",
       {"OpenSession", "SearchItems", "Unlock", "Prompt", "SearchItems", "GetSecrets"}},
      {"left unanswered", FakeSecretService::Prompt::unanswered, KeyStore::Lookup::Answer::unavailable, "not answered",
       {"OpenSession", "SearchItems", "Unlock", "Prompt", "Dismiss"}},
      {"ended oddly", FakeSecretService::Prompt::odd_signal, KeyStore::Lookup::Answer::unavailable, "stays locked",
       {"OpenSession", "SearchItems", "Unlock", "Prompt"}},
  };
  for (const auto& c : cases) {
    FakeSecretService fake(bus->address(), key, {c.prompt, false});
    ASSERT_TRUE(fake.ready()) << c.name;
    CriticalCounter criticals;
    auto found = service(c.prompt == FakeSecretService::Prompt::unanswered ? short_prompt : patient)->load();
    EXPECT_EQ(found.answer, c.answer) << c.name << ": " << found.reason;
    EXPECT_NE(found.reason.find(c.reason), std::string::npos) << c.name << ": " << found.reason;
    EXPECT_EQ(fake.calls(), c.calls) << c.name;
    if (c.answer == KeyStore::Lookup::Answer::found) {
      EXPECT_EQ(found.keys, std::vector<std::string>{key}) << c.name;
    }
    EXPECT_EQ(criticals.seen(), 0) << c.name;
  }

  // Through the protection: the stored account opens once the player unlocks.
  FakeSecretService fake(bus->address(), key, {FakeSecretService::Prompt::answers, false});
  ASSERT_TRUE(fake.ready());
  KeyProtection protection(dir_ / "data" / "protection.key", service(patient));
  EXPECT_EQ(protection.unprotect(sealed).value(), "tok-held");
}

// A service that holds its name and answers nothing: each call gives up within its bound, and
// the lookup says the service did not answer.
TEST_F(FakeSecretServiceTest, ACallToASilentServiceGivesUpWithinItsBound) {
  FakeSecretService fake(bus->address(), key, {FakeSecretService::Prompt::answers, true});
  ASSERT_TRUE(fake.ready());
  const KeyringLimits short_calls{std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                                  std::chrono::milliseconds(300)};
  auto silent = service(short_calls);
  for (int ask = 0; ask < 2; ++ask) {
    const auto began = std::chrono::steady_clock::now();
    auto found = ask == 0 ? silent->load() : silent->ask_again();
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(found.answer, KeyStore::Lookup::Answer::unavailable);
    EXPECT_TRUE(found.silent);
    // Far above the bound, far below the bus's own 25 s.
    EXPECT_LT(took, std::chrono::seconds(10));
  }
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"OpenSession", "OpenSession"}));
}

}  // namespace
}  // namespace kv::platform
