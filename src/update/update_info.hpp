#pragma once
// The update manifest and the outcome of a check, as the page receives them.
#include <optional>
#include <string>
#include <string_view>

#include "common/json_reader.hpp"
#include "common/result.hpp"

namespace kv {

struct UpdateInfo {
  std::string version;
  std::string url;
  std::string notes;  // empty when the manifest has none
};

struct UpdateCheck {
  bool available = false;
  std::string current;
  std::optional<UpdateInfo> info;
};

// Reads "version.json": an object or the positional array [version, url, notes?].
Result<UpdateInfo> read_update_info(std::string_view text);

// {"available":…,"current":…,"info":{"version":…,"url":…,"notes":…}|null}, compact.
std::string write_update_check(const UpdateCheck& check);

}  // namespace kv
