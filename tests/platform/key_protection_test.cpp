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

// A key store in memory that can be made unreachable, refusing or forgetful.
class MemoryKeyStore final : public KeyStore {
 public:
  struct Shared {
    std::optional<std::string> key;
    bool reachable = true;
    bool refuses_saves = false;
    bool forgets = false;
    int saves = 0;
  };
  explicit MemoryKeyStore(Shared& shared) : shared_(shared) {}
  Result<std::optional<std::string>> load() override {
    if (!shared_.reachable) return make_error("The name org.freedesktop.secrets was not provided");
    return shared_.key;
  }
  Status save(std::string_view key) override {
    if (!shared_.reachable || shared_.refuses_saves) return make_error("Cannot create an item in a locked collection");
    ++shared_.saves;
    if (!shared_.forgets) shared_.key = std::string(key);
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
  ASSERT_TRUE(service.key);
  EXPECT_EQ(service.key->size(), 32u);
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
  EXPECT_EQ(service.saves, 1);
}

// A file's key also replaces an older key in the service: the file's key is what the stored
// token was sealed with.
TEST_F(KeyProtectionTest, TheFilesKeyWinsOverAnotherKeyInTheService) {
  service.key = std::string(32, 'x');
  const std::string sealed = file_only()->protect("token-4").value();
  EXPECT_EQ(with_service()->unprotect(sealed).value(), "token-4");
  EXPECT_FALSE(fs::exists(key_file()));
  EXPECT_NE(service.key, std::string(32, 'x'));
}

TEST_F(KeyProtectionTest, AServiceThatFailsKeepsTheFileAndLosesNothing) {
  const std::string sealed = file_only()->protect("token-5").value();
  const std::function<void(MemoryKeyStore::Shared&)> faults[] = {
      [](auto& s) { s.reachable = false; }, [](auto& s) { s.refuses_saves = true; }, [](auto& s) { s.forgets = true; }};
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

TEST_F(KeyProtectionTest, ADamagedServiceItemIsReplacedByANewKey) {
  service.key = "short";
  const std::string sealed = with_service()->protect("token-7").value();
  EXPECT_EQ(service.key->size(), 32u);
  EXPECT_EQ(with_service()->unprotect(sealed).value(), "token-7");
}

TEST(SessionSecretService, OnlyWhereTheSessionHasAMessageBus) {
  test::FakeEnvironment environment;
  EXPECT_EQ(session_secret_service(environment, "/data"), nullptr);
  environment.values["DBUS_SESSION_BUS_ADDRESS"] = "";
  EXPECT_EQ(session_secret_service(environment, "/data"), nullptr);
  environment.values["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/1000/bus";
  EXPECT_NE(session_secret_service(environment, "/data"), nullptr);
}

// Against a real keyring daemon on a private session bus: tests/platform/with_keyring.sh runs
// these with KV_SECRET_SERVICE_TEST set; elsewhere they are skipped so that no test touches a
// desktop's own keyring.
class RealSecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("KV_SECRET_SERVICE_TEST") == nullptr) GTEST_SKIP() << "needs tests/platform/with_keyring.sh";
    environment.values["DBUS_SESSION_BUS_ADDRESS"] = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  }
  std::unique_ptr<KeyProtection> protection() {
    return std::make_unique<KeyProtection>(dir_ / "protection.key", session_secret_service(environment, dir_.path()));
  }

  test::TempDir dir_;
  test::FakeEnvironment environment;
};

TEST_F(RealSecretService, KeepsTheKeyAndTakesOverAKeyFile) {
  auto store = session_secret_service(environment, dir_.path());
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->load().value(), std::nullopt);

  // A key file of an earlier version moves into the keyring.
  const std::string sealed = KeyProtection(dir_ / "protection.key").protect("token-real").value();
  EXPECT_EQ(protection()->unprotect(sealed).value(), "token-real");
  EXPECT_FALSE(fs::exists(dir_ / "protection.key"));
  auto kept = store->load();
  ASSERT_TRUE(kept.ok()) << kept.message();
  ASSERT_TRUE(*kept);
  EXPECT_EQ((*kept)->size(), 32u);
  EXPECT_EQ(protection()->unprotect(sealed).value(), "token-real");

  // Another data folder has its own key.
  test::TempDir other;
  auto other_store = session_secret_service(environment, other.path());
  EXPECT_EQ(other_store->load().value(), std::nullopt);
  const std::string elsewhere =
      KeyProtection(other / "protection.key", std::move(other_store)).protect("token-other").value();
  EXPECT_FALSE(fs::exists(other / "protection.key"));
  EXPECT_FALSE(protection()->unprotect(elsewhere).ok());
}

}  // namespace
}  // namespace kv::platform
