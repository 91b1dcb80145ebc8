#include "game_files/rules.hpp"

namespace kv {

namespace {

bool asks_for_demo_user(const std::optional<json::Value>& features) {
  if (!features || !features->is_object()) return false;
  auto it = features->find("is_demo_user");
  return it != features->end() && it->is_boolean() && it->get<bool>();
}

// Names and architectures are compared byte for byte; an architecture that is not a text, or a
// system whose rules compare none, leaves the decision to the name.
bool names_this_system(const OsRule& os, const platform::SystemFacts& system) {
  if (os.name && *os.name != system.os_name) return false;
  if (system.os_arch.empty() || !os.arch || !os.arch->is_string()) return true;
  return os.arch->get<std::string>() == system.os_arch;
}

bool applies(const Rule& rule, const platform::SystemFacts& system) {
  if (asks_for_demo_user(rule.features)) return false;
  return !rule.os || names_this_system(*rule.os, system);
}

}  // namespace

bool rules_allow_on(const std::optional<std::vector<Rule>>& rules, const platform::SystemFacts& system) {
  if (!rules || rules->empty()) return true;
  bool allowed = false;
  for (const Rule& rule : *rules) {
    if (applies(rule, system)) allowed = rule.action == "allow";
  }
  return allowed;
}

bool rules_allow(const std::optional<std::vector<Rule>>& rules) { return rules_allow_on(rules, platform::kThisSystem); }

}  // namespace kv
