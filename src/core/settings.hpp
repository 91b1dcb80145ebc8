/*
 * Declares the Settings record kept under "settings", its fallback values and its conversions to
 * and from JSON. Settings compares field by field, so a changed record can be told from the one
 * already held.
 */
#pragma once
// The player's settings, stored as "settings" in "launcher.json".
#include <cstdint>
#include <optional>
#include <string>

#include "common/json_reader.hpp"
#include "core/user_theme.hpp"

namespace kv {

struct Settings {
  std::string nickname;
  std::string authUrl;
  std::string backgroundId;
  std::string scene;
  std::optional<UserTheme> userTheme;
  std::optional<std::string> javaPath;
  // Zero is not kept as a size: repair_store replaces a zero memory or resolution with the
  // matching default below.
  std::uint32_t memoryMb = 0;
  std::string jvmArgs;
  std::uint32_t resolutionW = 0;
  std::uint32_t resolutionH = 0;
  bool fullscreen = false;
  std::string serverAddress;
  bool autoJoin = false;
  bool closeOnPlay = false;

  bool operator==(const Settings&) const = default;
};

inline constexpr std::uint32_t kDefaultMemoryMb = 4096;
inline constexpr std::uint32_t kDefaultResolutionW = 1920;
inline constexpr std::uint32_t kDefaultResolutionH = 1080;

std::string default_auth_url();
std::string default_server_address();
std::string default_background_id();
std::string default_scene();

Result<Settings> read_settings(json::Reader& reader);
Result<Settings> settings_from_value(const json::Value& value);
json::Value settings_to_value(const Settings& settings);
void write_settings_json(std::string& out, const Settings& settings);

}  // namespace kv
