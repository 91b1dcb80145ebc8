#include "game_files/rules.hpp"

namespace kv {

namespace {

// The launcher targets Windows: documents name it "windows", compared byte for byte.
constexpr const char* kTargetOs = "windows";

bool asks_for_demo_user(const std::optional<json::Value>& features) {
  if (!features || !features->is_object()) return false;
  auto it = features->find("is_demo_user");
  return it != features->end() && it->is_boolean() && it->get<bool>();
}

bool applies(const Rule& rule) {
  if (asks_for_demo_user(rule.features)) return false;
  return !rule.os || !rule.os->name || *rule.os->name == kTargetOs;
}

}  // namespace

bool rules_allow(const std::optional<std::vector<Rule>>& rules) {
  if (!rules || rules->empty()) return true;
  bool allowed = false;
  for (const Rule& rule : *rules) {
    if (applies(rule)) allowed = rule.action == "allow";
  }
  return allowed;
}

}  // namespace kv
