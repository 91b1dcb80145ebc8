#pragma once
// The operating system and desktop services the launcher uses. Each is a small interface so
// that tests can put a fake in its place; src/platform/linux holds what runs here.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace kv::platform {

namespace fs = std::filesystem;

class Folders {
 public:
  virtual ~Folders() = default;
  // The per-user application-data folder (XDG data home joined with the application identifier).
  virtual Result<fs::path> app_data_dir() const = 0;
  // The program's resource folder, beside the executable.
  virtual Result<fs::path> resource_dir() const = 0;
  virtual Result<fs::path> executable_path() const = 0;
  // A temporary folder only this user can enter (mode 0700, owned by the user, not a link).
  virtual Result<fs::path> private_temp_dir() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(const std::string& name) const = 0;
};

// Per-user protection of secrets kept in files (the account token).
class DataProtection {
 public:
  virtual ~DataProtection() = default;
  virtual Result<std::string> protect(std::string_view plain) = 0;
  virtual bool is_protected(std::string_view stored) const = 0;
  virtual Result<std::string> unprotect(std::string_view stored) = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct DialogAnswer {
  enum class Kind { chosen, cancelled, not_a_local_file };
  Kind kind = Kind::cancelled;
  fs::path path;  // set when chosen
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual DialogAnswer open_file(const std::vector<FileFilter>& filters) = 0;
  virtual DialogAnswer save_file(const std::vector<FileFilter>& filters, const std::string& default_name) = 0;
};

// Opens a URL or folder with the system's default handler.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual bool open(const std::string& target) = 0;
};

// Delivers a named event with a JSON payload to the page's listeners.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual bool emit(std::string_view name, const std::string& payload_json) = 0;
};

// The window a command came from.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual bool minimize() = 0;
  virtual std::optional<bool> is_maximized() = 0;  // nullopt: the window cannot be asked
  virtual bool maximize() = 0;
  virtual bool restore() = 0;
  virtual bool request_close() = 0;
};

}  // namespace kv::platform
