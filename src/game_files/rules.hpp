#pragma once
#include <optional>
#include <vector>

#include "game_files/version_json.hpp"

namespace kv {

// Whether a library or argument guarded by `rules` is wanted on this launcher's target: a
// Windows machine and a player who is not a demo user. No list, or an empty one, allows; else
// the last rule that applies decides, and a list where none applies denies.
bool rules_allow(const std::optional<std::vector<Rule>>& rules);

}  // namespace kv
