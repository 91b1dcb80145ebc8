#include <libsecret/secret.h>

#include "common/base64.hpp"
#include "platform/linux/linux_services.hpp"

namespace kv::platform {

namespace {

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "community.kelvaron.launcher.ProtectionKey",
      SECRET_SCHEMA_NONE,
      {{"folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &schema;
}

Error take_error(GError* error) {
  std::string text = error->message != nullptr ? error->message : "Secret Service error";
  g_error_free(error);
  return make_error(text);
}

// The key travels as Base64 text: the service's simple interface stores texts.
class SecretServiceKey final : public KeyStore {
 public:
  explicit SecretServiceKey(std::string folder) : folder_(std::move(folder)) {}

  Result<std::optional<std::string>> load() override {
    GError* error = nullptr;
    gchar* text = secret_password_lookup_sync(key_schema(), nullptr, &error, "folder", folder_.c_str(), nullptr);
    if (error != nullptr) return take_error(error);
    if (text == nullptr) return std::optional<std::string>();
    auto key = base64_decode(text);
    secret_password_free(text);
    if (!key) return std::optional<std::string>();  // a damaged item is replaced by a new key
    return std::optional<std::string>(std::move(*key));
  }

  Status save(std::string_view key) override {
    GError* error = nullptr;
    const std::string text = base64_encode(key);
    const std::string label = "Kelvaron Launcher protection key (" + folder_ + ")";
    secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr, &error,
                               "folder", folder_.c_str(), nullptr);
    if (error != nullptr) return take_error(error);
    return {};
  }

 private:
  std::string folder_;
};

}  // namespace

std::unique_ptr<KeyStore> session_secret_service(const Environment& environment, const fs::path& data_dir) {
  auto bus = environment.get("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || bus->empty()) return nullptr;
  return std::make_unique<SecretServiceKey>(data_dir.string());
}

}  // namespace kv::platform
