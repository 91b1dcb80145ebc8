#pragma once
// The services as they run on this system.
#include <filesystem>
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

// AES-256-GCM with a random per-user key kept in a mode-0600 file. Protected values carry a
// prefix so that a token written in the clear by an older version is recognised.
class KeyFileProtection final : public DataProtection {
 public:
  explicit KeyFileProtection(fs::path key_file) : key_file_(std::move(key_file)) {}
  Result<std::string> protect(std::string_view plain) override;
  bool is_protected(std::string_view stored) const override;
  Result<std::string> unprotect(std::string_view stored) override;

 private:
  Result<std::string> load_key(bool create);
  fs::path key_file_;
};

// Makes (or checks) a folder that only the current user can enter.
Result<fs::path> ensure_private_dir(const fs::path& path);

}  // namespace kv::platform
