#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "platform/linux/linux_services.hpp"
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
    int adds = 0;
  };
  explicit MemoryKeyStore(Shared& shared) : shared_(shared) {}
  Lookup load() override {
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

class KeyProtectionTest : public ::testing::Test {
 protected:
  std::unique_ptr<KeyProtection> with_service() {
    return std::make_unique<KeyProtection>(key_file(), std::make_unique<MemoryKeyStore>(service));
  }
  std::unique_ptr<KeyProtection> file_only() { return std::make_unique<KeyProtection>(key_file()); }
  fs::path key_file() const { return dir_ / "protection.key"; }

  test::TempDir dir_;
  MemoryKeyStore::Shared service;
};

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

// A file's key joins a key already in the service: neither replaces the other, since either may
// be what a stored value was sealed with.
TEST_F(KeyProtectionTest, AFilesKeyJoinsAnotherKeyInTheServiceAndBothOpen) {
  const std::string older_key(32, 'x');
  service.keys = {older_key};
  const std::string sealed_by_service = with_service()->protect("token-4a").value();
  service = {};
  const std::string sealed_by_file = file_only()->protect("token-4b").value();
  service.keys = {older_key};

  auto protection = with_service();
  EXPECT_EQ(protection->unprotect(sealed_by_file).value(), "token-4b");
  EXPECT_EQ(protection->unprotect(sealed_by_service).value(), "token-4a");
  EXPECT_FALSE(fs::exists(key_file()));
  ASSERT_EQ(service.keys.size(), 2u);
  EXPECT_EQ(service.keys[0], older_key);
  EXPECT_EQ(with_service()->unprotect(sealed_by_file).value(), "token-4b");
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
  EXPECT_FALSE(fs::exists(key_file()));
  EXPECT_EQ(service.keys.size(), 2u);
  EXPECT_EQ(service.keys[0], kept[0]);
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
