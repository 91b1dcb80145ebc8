#pragma once
// The services as they run on this system.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/product.hpp"
#include "platform/services.hpp"

namespace kv::platform {

class LinuxFolders final : public Folders {
 public:
  Result<fs::path> app_data_dir() const override;
  Result<fs::path> resource_dir() const override;
  Result<fs::path> executable_path() const override;
  Result<fs::path> private_temp_dir() const override;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override;
};

// A place outside the data folder that keeps the protection key.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The stored key, nullopt when none is stored; an error when the store cannot be reached.
  virtual Result<std::optional<std::string>> load() = 0;
  virtual Status save(std::string_view key) = 0;
};

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret, one item per data
// folder. Null when the session has no message bus to reach one: starting a bus or a keyring
// of our own could block on an unlock prompt nobody sees.
std::unique_ptr<KeyStore> session_secret_service(const Environment& environment, const fs::path& data_dir);

// AES-256-GCM with a random per-user key. The key lives in `service` where one is given and
// answers, else in a mode-0600 file; a key found in the file is moved into the service and the
// file removed. Protected values carry a prefix so that a token written in the clear by an
// older version is recognised.
class KeyProtection final : public DataProtection {
 public:
  explicit KeyProtection(fs::path key_file, std::unique_ptr<KeyStore> service = nullptr)
      : key_file_(std::move(key_file)), service_(std::move(service)) {}
  Result<std::string> protect(std::string_view plain) override;
  bool is_protected(std::string_view stored) const override;
  Result<std::string> unprotect(std::string_view stored) override;

 private:
  Result<std::string> load_key(bool create);
  std::optional<std::string> key_from_service(bool create);
  bool service_keeps(const std::string& key);
  void move_file_key_to_service(const std::string& key);
  fs::path key_file_;
  std::unique_ptr<KeyStore> service_;
  std::mutex mutex_;
  std::optional<std::string> key_;  // once found or made, kept for the program's life
};

// Makes (or checks) a folder that only the current user can enter.
Result<fs::path> ensure_private_dir(const fs::path& path);

}  // namespace kv::platform
