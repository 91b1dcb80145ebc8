#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/linux_services.hpp"
#include "support/immutable_file.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

// A key store in memory that can be made locked, refusing or forgetful.
class MemoryKeyStore final : public KeyStore {
 public:
  struct Shared {
    std::vector<std::string> keys;
    bool locked = false;  // holds its keys but gives none and takes none
    bool refuses_adds = false;
    bool forgets = false;
    int silent_loads = 0;  // so many loads, from the first, get no answer (a service still starting)
    int adds = 0;
    int loads = 0;
  };
  explicit MemoryKeyStore(Shared& shared) : shared_(shared) {}
  Lookup load() override {
    if (++shared_.loads <= shared_.silent_loads) return {Lookup::Answer::unavailable, {}, "no answer", true};
    if (shared_.locked) return {Lookup::Answer::unavailable, {}, "the keyring stays locked"};
    if (shared_.keys.empty()) return {Lookup::Answer::absent, {}, {}};
    return {Lookup::Answer::found, shared_.keys, {}};
  }
  Status add(std::string_view key) override {
    if (shared_.locked || shared_.refuses_adds) return make_error("Cannot create an item in a locked collection");
    ++shared_.adds;
    if (!shared_.forgets) shared_.keys.emplace_back(key);
    return {};
  }

 private:
  Shared& shared_;
};

// What the protection told the log.
struct LogLines {
  std::vector<std::string> lines;
  KeyProtection::Report report() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

class KeyProtectionTest : public ::testing::Test {
 protected:
  std::unique_ptr<KeyProtection> with_service() {
    return std::make_unique<KeyProtection>(key_file(), std::make_unique<MemoryKeyStore>(service), log.report());
  }
  std::unique_ptr<KeyProtection> file_only() { return std::make_unique<KeyProtection>(key_file(), nullptr, log.report()); }
  fs::path key_file() const { return dir_ / "protection.key"; }
  // What lies beside the key file: its name for the key file itself, the rest as they are.
  std::vector<std::string> beside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      const bool set_aside = name.starts_with("protection.key.") && name.ends_with(".bak");
      names.push_back(set_aside ? "<set aside>" : name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path set_aside() const {
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path().extension() == ".bak") return entry.path();
    return {};
  }

  test::TempDir dir_;
  MemoryKeyStore::Shared service;
  LogLines log;
};

// What a key file can turn into that holds no key.
struct Damage {
  const char* name;
  std::function<void(const fs::path&)> make;
};

const Damage kDamages[] = {
    {"cut to 31 bytes", [](const fs::path& p) { test::write_text(p, std::string(31, 'k')); }},
    {"a byte too long", [](const fs::path& p) { test::write_text(p, std::string(33, 'k')); }},
    {"empty", [](const fs::path& p) { test::write_text(p, ""); }},
    {"a folder", [](const fs::path& p) { test::write_text(p / "inside", "kept"); }},
    {"a link to nowhere", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nowhere", p); }},
};

// A key file that holds no key would keep every sign-in from being kept, for ever: it is set
// aside as it is (the log says so) and a new key made, which the next start opens.
TEST_F(KeyProtectionTest, AKeyFileThatHoldsNoKeyIsSetAsideAndANewOneMade) {
  for (const auto& damage : kDamages) {
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
    log.lines.clear();
    damage.make(key_file());
    const auto damaged = fs::symlink_status(key_file()).type();

    auto sealed = file_only()->protect("token-after-damage");
    ASSERT_TRUE(sealed.ok()) << damage.name << ": " << sealed.message();
    EXPECT_EQ(file_only()->unprotect(*sealed).value(), "token-after-damage") << damage.name;
    EXPECT_EQ(fs::file_size(key_file()), 32u) << damage.name;
    EXPECT_EQ(fs::status(key_file()).permissions() & fs::perms::all, fs::perms(0600)) << damage.name;
    EXPECT_EQ(beside(), (std::vector<std::string>{"<set aside>", "protection.key", "protection.key.lock"}))
        << damage.name;
    EXPECT_EQ(fs::symlink_status(set_aside()).type(), damaged) << damage.name;
    if (damaged == fs::file_type::directory) EXPECT_EQ(test::read_text(set_aside() / "inside"), "kept");
    ASSERT_EQ(log.lines.size(), 1u) << damage.name;
    EXPECT_NE(log.lines[0].find("holds no key"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("set aside as protection.key."), std::string::npos) << log.lines[0];
  }
}

// A key file damaged again after one was set aside: the second goes beside the first, also when
// both are set aside within one millisecond, and neither is lost.
TEST_F(KeyProtectionTest, EachDamagedKeyFileIsSetAsideUnderANameOfItsOwn) {
  constexpr KeyProtection::Clock kStoppedClock = [] {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000));
  };
  const std::string damages[] = {std::string(31, 'a'), std::string(5, 'b')};
  for (const std::string& damage : damages) {
    test::write_text(key_file(), damage);
    KeyProtection protection(key_file(), nullptr, log.report(), kStoppedClock);
    auto sealed = protection.protect("token");
    ASSERT_TRUE(sealed.ok()) << sealed.message();
  }
  EXPECT_EQ(test::read_text(dir_ / "protection.key.1700000000000.bak"), damages[0]);
  EXPECT_EQ(test::read_text(dir_ / "protection.key.1700000000001.bak"), damages[1]);
  EXPECT_EQ(beside(), (std::vector<std::string>{"<set aside>", "<set aside>", "protection.key", "protection.key.lock"}));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[1].find("set aside as protection.key.1700000000001.bak"), std::string::npos) << log.lines[1];
}

// The keyring's key opens what it sealed whatever the file holds: a damaged file beside it is
// left as it is while the keyring answers. While it is locked, a sign-in gets a new key in
// the file, and once unlocked both open.
TEST_F(KeyProtectionTest, ADamagedKeyFileChangesNothingThatTheKeyringOpens) {
  const std::string sealed_before = with_service()->protect("token-before").value();
  const auto kept = service.keys;
  test::write_text(key_file(), std::string(31, 'k'));

  EXPECT_EQ(with_service()->unprotect(sealed_before).value(), "token-before");
  const std::string sealed_open = with_service()->protect("token-open").value();
  EXPECT_EQ(beside(), std::vector<std::string>{"protection.key"});
  EXPECT_EQ(fs::file_size(key_file()), 31u);

  service.locked = true;
  auto locked = with_service();
  EXPECT_FALSE(locked->unprotect(sealed_before).ok());
  const std::string sealed_locked = locked->protect("token-locked").value();

  service.locked = false;
  auto unlocked = with_service();
  EXPECT_EQ(unlocked->unprotect(sealed_before).value(), "token-before");
  EXPECT_EQ(unlocked->unprotect(sealed_open).value(), "token-open");
  EXPECT_EQ(unlocked->unprotect(sealed_locked).value(), "token-locked");
  EXPECT_EQ(service.keys, kept);
  EXPECT_EQ(service.adds, 1);
}

// Where no key can be kept (a folder in the key's place that cannot be moved, a key folder
// that cannot be made), sealing fails each time and the log says why, once.
TEST_F(KeyProtectionTest, WhereNoKeyCanBeKeptTheLogSaysWhyOnce) {
  test::write_text(key_file() / "inside", "kept");
  const test::ImmutableFile fixed(key_file());
  if (!fixed.set()) GTEST_SKIP() << "cannot make a folder immutable here";
  auto protection = file_only();
  const auto first = protection->protect("token-1");
  ASSERT_FALSE(first.ok());
  EXPECT_NE(first.message().find("cannot be set aside"), std::string::npos) << first.message();
  EXPECT_FALSE(protection->protect("token-2").ok());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("no key can be kept"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find(first.message()), std::string::npos) << log.lines[0];
  EXPECT_TRUE(fs::is_directory(key_file()));
}

TEST_F(KeyProtectionTest, WithoutAServiceTheKeyIsAPrivateFile) {
  const std::string sealed = file_only()->protect("token-1").value();
  EXPECT_TRUE(sealed.starts_with("kvp1:"));
  EXPECT_EQ(sealed.find("token-1"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(key_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(file_only()->unprotect(sealed).value(), "token-1");
}

TEST_F(KeyProtectionTest, WithAServiceTheKeyLivesThereAndNoFileIsWritten) {
  const std::string sealed = with_service()->protect("token-2").value();
  EXPECT_FALSE(fs::exists(key_file()));
  ASSERT_EQ(service.keys.size(), 1u);
  EXPECT_EQ(service.keys[0].size(), 32u);
  EXPECT_EQ(with_service()->unprotect(sealed).value(), "token-2");
  // The data folder alone no longer opens it.
  EXPECT_FALSE(file_only()->unprotect(sealed).ok());
}

TEST_F(KeyProtectionTest, AKeyFileIsMovedIntoTheServiceAndLeavesNoFile) {
  const std::string sealed = file_only()->protect("token-3").value();
  ASSERT_TRUE(fs::exists(key_file()));
  EXPECT_EQ(with_service()->unprotect(sealed).value(), "token-3");
  EXPECT_FALSE(fs::exists(key_file()));
  EXPECT_EQ(with_service()->unprotect(sealed).value(), "token-3");
  EXPECT_EQ(service.adds, 1);
}

// A file's key stays beside a key already in the service: neither replaces the other, since
// either may be what a stored value was sealed with, and the service gets no second item.
TEST_F(KeyProtectionTest, AFilesKeyStaysBesideAKeyInTheServiceAndBothOpen) {
  const std::string older_key(32, 'x');
  service.keys = {older_key};
  const std::string sealed_by_service = with_service()->protect("token-4a").value();
  service = {};
  const std::string sealed_by_file = file_only()->protect("token-4b").value();
  service.keys = {older_key};

  auto protection = with_service();
  EXPECT_EQ(protection->unprotect(sealed_by_file).value(), "token-4b");
  EXPECT_EQ(protection->unprotect(sealed_by_service).value(), "token-4a");
  EXPECT_TRUE(fs::exists(key_file()));
  EXPECT_EQ(service.keys, std::vector<std::string>{older_key});
  EXPECT_EQ(service.adds, 0);
  EXPECT_EQ(with_service()->unprotect(sealed_by_file).value(), "token-4b");
  // What is sealed from now on uses the service's key.
  const std::string sealed_now = with_service()->protect("token-4c").value();
  EXPECT_FALSE(file_only()->unprotect(sealed_now).ok());
}

TEST_F(KeyProtectionTest, AServiceThatFailsKeepsTheFileAndLosesNothing) {
  const std::string sealed = file_only()->protect("token-5").value();
  const std::function<void(MemoryKeyStore::Shared&)> faults[] = {
      [](auto& s) { s.locked = true; }, [](auto& s) { s.refuses_adds = true; }, [](auto& s) { s.forgets = true; }};
  for (const auto& fault : faults) {
    service = {};
    fault(service);
    EXPECT_EQ(with_service()->unprotect(sealed).value(), "token-5");
    EXPECT_TRUE(fs::exists(key_file()));
  }
  // Failing from the start: a new key goes to the file as without a service.
  for (const auto& fault : faults) {
    fs::remove(key_file());
    service = {};
    fault(service);
    const std::string fresh = with_service()->protect("token-6").value();
    EXPECT_TRUE(fs::exists(key_file()));
    EXPECT_EQ(file_only()->unprotect(fresh).value(), "token-6");
  }
}

// A locked keyring holds a key it does not give: what it sealed is not opened now, no key is
// put over it, and once unlocked it opens both that and what was sealed meanwhile.
TEST_F(KeyProtectionTest, ALockedServiceLosesNoKey) {
  const std::string sealed_before = with_service()->protect("token-before").value();
  const std::vector<std::string> kept = service.keys;
  service.locked = true;

  auto locked = with_service();
  auto opened = locked->unprotect(sealed_before);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.message().find("locked"), std::string::npos) << opened.message();
  const std::string sealed_meanwhile = locked->protect("token-meanwhile").value();
  EXPECT_EQ(service.keys, kept);
  EXPECT_EQ(service.adds, 1);

  service.locked = false;
  auto unlocked = with_service();
  EXPECT_EQ(unlocked->unprotect(sealed_before).value(), "token-before");
  EXPECT_EQ(unlocked->unprotect(sealed_meanwhile).value(), "token-meanwhile");
  EXPECT_TRUE(fs::exists(key_file()));
  EXPECT_EQ(service.keys, kept);
}

// A service still starting when first asked is asked once more when a key is next needed: what
// it holds opens then, and a sign-in meanwhile goes to it rather than to a file. It is not
// asked a third time.
TEST_F(KeyProtectionTest, AServiceThatDidNotAnswerIsAskedOnceMore) {
  const std::string sealed = with_service()->protect("token-late").value();
  const auto kept = service.keys;
  struct Case {
    const char* name;
    std::function<Result<std::string>(KeyProtection&)> second_need;
  };
  const Case cases[] = {
      {"opening the stored token", [&](KeyProtection& p) { return p.unprotect(sealed); }},
      {"sealing a new token", [](KeyProtection& p) { return p.protect("token-new"); }},
  };
  for (const auto& c : cases) {
    service.loads = 0;
    service.silent_loads = 1;
    auto protection = with_service();
    auto first = protection->unprotect(sealed);
    ASSERT_FALSE(first.ok()) << c.name;
    EXPECT_NE(first.message().find("unavailable"), std::string::npos) << c.name << ": " << first.message();
    ASSERT_TRUE(c.second_need(*protection).ok()) << c.name;
    EXPECT_EQ(service.loads, 2) << c.name;
    EXPECT_FALSE(fs::exists(key_file())) << c.name;
    EXPECT_EQ(service.keys, kept) << c.name;
  }

  service.loads = 0;
  service.silent_loads = 100;
  auto silent = with_service();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(silent->unprotect(sealed).ok());
  EXPECT_EQ(service.loads, 2);
}

// Eight launchers, each with the protection `open` gives for `file`, seal a token of their own at
// the same moment; every token then opens with the key file that stays.
template <typename Open>
void seal_at_once_and_open(const fs::path& file, int round, Open open) {
  constexpr int kLaunchers = 8;
  std::vector<std::string> sealed(kLaunchers);
  std::barrier start(kLaunchers);
  std::vector<std::thread> launchers;
  for (int i = 0; i < kLaunchers; ++i) {
    launchers.emplace_back([&, i] {
      KeyProtection protection = open(file);
      start.arrive_and_wait();
      auto made = protection.protect("token-" + std::to_string(i));
      sealed[i] = made ? *made : "not sealed: " + made.message();
    });
  }
  for (auto& launcher : launchers) launcher.join();
  KeyProtection after(file);
  for (int i = 0; i < kLaunchers; ++i) {
    auto opened = after.unprotect(sealed[i]);
    ASSERT_TRUE(opened.ok()) << "round " << round << ", launcher " << i << ": " << opened.message();
    EXPECT_EQ(*opened, "token-" + std::to_string(i));
  }
}

// Two launchers making the key file at the same moment: one key wins, and what either sealed
// opens with the file that stays.
TEST(KeyFile, LaunchersMakingItAtOnceAgreeOnOneKey) {
  for (int round = 0; round < 20; ++round) {
    test::TempDir dir;
    seal_at_once_and_open(dir / "protection.key", round, [](const fs::path& file) { return KeyProtection(file); });
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left";
  }
}

// Launchers that find the same damaged key file at once: one sets it aside, and all agree on
// the one key made after it.
TEST(KeyFile, LaunchersFindingItDamagedAtOnceAgreeOnOneKey) {
  for (int round = 0; round < 20; ++round) {
    test::TempDir dir;
    test::write_text(dir / "protection.key", std::string(31, 'k'));
    seal_at_once_and_open(dir / "protection.key", round,
                          [](const fs::path& file) { return KeyProtection(file, nullptr, [](const std::string&) {}); });
    std::size_t set_aside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) set_aside += entry.path().extension() == ".bak";
    EXPECT_EQ(set_aside, 1u) << "round " << round;
  }
}

TEST(SessionSecretService, OnlyWhereTheSessionHasAMessageBus) {
  test::FakeEnvironment environment;
  EXPECT_EQ(session_secret_service(environment, "/data"), nullptr);
  environment.values["DBUS_SESSION_BUS_ADDRESS"] = "";
  EXPECT_EQ(session_secret_service(environment, "/data"), nullptr);
  environment.values["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/1000/bus";
  EXPECT_NE(session_secret_service(environment, "/data"), nullptr);
}

}  // namespace
}  // namespace kv::platform
