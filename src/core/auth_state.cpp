#include "core/auth_state.hpp"

#include <array>

namespace kv {

namespace {
constexpr std::array<json::FieldSpec, 3> kFields{{
    {"token", json::Absent::required}, {"nick", json::Absent::required}, {"uuid", json::Absent::required}}};
constexpr std::array<std::string AuthState::*, 3> kMembers{&AuthState::token, &AuthState::nick, &AuthState::uuid};
}  // namespace

Result<std::optional<AuthState>> read_auth_state(json::Reader& reader) {
  auto is_null = reader.take_null();
  if (!is_null) return is_null.error();
  if (*is_null) return std::optional<AuthState>();
  AuthState auth;
  auto seen = json::read_record(reader, "AuthState", kFields, [&](std::size_t i) -> Status {
    auto text = reader.read_string();
    if (!text) return text.error();
    auth.*kMembers[i] = std::move(*text);
    return {};
  });
  if (!seen) return seen.error();
  return std::optional<AuthState>(std::move(auth));
}

json::Value auth_state_to_value(const std::optional<AuthState>& auth) {
  if (!auth) return nullptr;
  json::Value out = json::Value::object();
  out["token"] = auth->token;
  out["nick"] = auth->nick;
  out["uuid"] = auth->uuid;
  return out;
}

void write_auth_state(std::string& out, const std::optional<AuthState>& auth) {
  out += json::dump_compact(auth_state_to_value(auth));
}

}  // namespace kv
