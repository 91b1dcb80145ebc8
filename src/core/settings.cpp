/*
 * Reads and writes the player's Settings as a JSON record. read_settings starts from defaults()
 * and lets json::read_record hand each key it meets to a callback by its index in kFields, so keys
 * left out keep their default values. settings_to_value writes the same fourteen keys back.
 */
#include "core/settings.hpp"

#include <array>

#include "common/endpoints.hpp"

namespace kv {

namespace {

using json::Absent;
using json::assign;

// The position of each entry is the index the callback in read_settings switches on. Inserting or
// moving an entry shifts every later case, and the last entry falls to the default branch.
constexpr std::array<json::FieldSpec, 14> kFields{{
    {"nickname", Absent::required},   {"authUrl", Absent::defaulted},
    {"backgroundId", Absent::defaulted}, {"scene", Absent::defaulted},
    {"userTheme", Absent::none},      {"javaPath", Absent::none},
    {"memoryMb", Absent::defaulted},  {"jvmArgs", Absent::defaulted},
    {"resolutionW", Absent::defaulted}, {"resolutionH", Absent::defaulted},
    {"fullscreen", Absent::defaulted}, {"serverAddress", Absent::defaulted},
    {"autoJoin", Absent::defaulted},  {"closeOnPlay", Absent::defaulted},
}};

// The record as it stands when only `nickname` was given.
Settings defaults() {
  // The nickname and jvmArgs stay empty, fullscreen and closeOnPlay stay false, and both optionals
  // stay unset.
  Settings s;
  s.authUrl = default_auth_url();
  s.backgroundId = default_background_id();
  s.scene = default_scene();
  s.memoryMb = kDefaultMemoryMb;
  s.resolutionW = kDefaultResolutionW;
  s.resolutionH = kDefaultResolutionH;
  s.serverAddress = default_server_address();
  s.autoJoin = true;
  return s;
}

}  // namespace

// Read from the built-in endpoints on each call; repair_store also falls back to these when a
// stored value is blank or local.
std::string default_auth_url() { return Endpoints::built_in().auth_url; }
std::string default_server_address() { return Endpoints::built_in().server_address; }
std::string default_background_id() { return "b:space.png"; }
std::string default_scene() { return "heli"; }

Result<Settings> read_settings(json::Reader& r) {
  Settings s = defaults();
  // Only the failure of seen is used; the values land in s through the captured reference as each
  // key is read.
  auto seen = json::read_record(r, "Settings", kFields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(r.read_string(), s.nickname);
      case 1: return assign(r.read_string(), s.authUrl);
      case 2: return assign(r.read_string(), s.backgroundId);
      case 3: return assign(r.read_string(), s.scene);
      case 4: return assign(json::read_optional(r, read_user_theme), s.userTheme);
      case 5: return assign(json::read_optional_string(r), s.javaPath);
      case 6: return assign(r.read_u32(), s.memoryMb);
      case 7: return assign(r.read_string(), s.jvmArgs);
      case 8: return assign(r.read_u32(), s.resolutionW);
      case 9: return assign(r.read_u32(), s.resolutionH);
      case 10: return assign(r.read_bool(), s.fullscreen);
      case 11: return assign(r.read_string(), s.serverAddress);
      case 12: return assign(r.read_bool(), s.autoJoin);
      // Index 13, closeOnPlay; any index past the table would also land here.
      default: return assign(r.read_bool(), s.closeOnPlay);
    }
  });
  if (!seen) return seen.error();
  return s;
}

Result<Settings> settings_from_value(const json::Value& value) {
  return json::read_parsed<Settings>(value, read_settings);
}

json::Value settings_to_value(const Settings& s) {
  json::Value out = json::Value::object();
  out["nickname"] = s.nickname;
  out["authUrl"] = s.authUrl;
  out["backgroundId"] = s.backgroundId;
  out["scene"] = s.scene;
  // An absent theme is written as JSON null.
  out["userTheme"] = s.userTheme ? user_theme_to_value(*s.userTheme) : json::Value(nullptr);
  out["javaPath"] = json::optional_value(s.javaPath);
  out["memoryMb"] = s.memoryMb;
  out["jvmArgs"] = s.jvmArgs;
  out["resolutionW"] = s.resolutionW;
  out["resolutionH"] = s.resolutionH;
  out["fullscreen"] = s.fullscreen;
  out["serverAddress"] = s.serverAddress;
  out["autoJoin"] = s.autoJoin;
  out["closeOnPlay"] = s.closeOnPlay;
  return out;
}

// Appends to out rather than replacing it, so the record can be written into a larger text.
void write_settings_json(std::string& out, const Settings& settings) {
  out += json::dump_compact(settings_to_value(settings));
}

}  // namespace kv
