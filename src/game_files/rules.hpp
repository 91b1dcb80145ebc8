#pragma once
#include <optional>
#include <vector>

#include "game_files/version_json.hpp"
#include "platform/system_facts.hpp"

namespace kv {

// Whether a library or argument guarded by `rules` is wanted on the system the launcher is
// built for, by a player who is not a demo user. No list, or an empty one, allows; else the
// last rule that applies decides, and a list where none applies denies.
bool rules_allow(const std::optional<std::vector<Rule>>& rules);

// The same decision for the given system's facts.
bool rules_allow_on(const std::optional<std::vector<Rule>>& rules, const platform::SystemFacts& system);

}  // namespace kv
