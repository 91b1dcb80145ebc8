/*
 * Reads and writes the stored sign-in as JSON. Reading goes field by field through a table of
 * names paired with member pointers. Writing builds a JSON object, and the page's copy is that
 * same object with the token removed.
 */
#include "core/auth_state.hpp"

#include <array>

namespace kv {

namespace {
constexpr std::array<json::FieldSpec, 3> kFields{{
    {"token", json::Absent::required}, {"nick", json::Absent::required}, {"uuid", json::Absent::required}}};
// Kept in the same order as kFields: read_record passes the matched field's index i, which picks
// the member to fill.
constexpr std::array<std::string AuthState::*, 3> kMembers{&AuthState::token, &AuthState::nick, &AuthState::uuid};

Result<AuthState> read_auth_record(json::Reader& reader) {
  AuthState auth;
  auto seen = json::read_record(reader, "AuthState", kFields, [&](std::size_t i) {
    return json::assign(reader.read_string(), auth.*kMembers[i]);
  });
  if (!seen) return seen.error();
  return auth;
}

}  // namespace

Result<std::optional<AuthState>> read_auth_state(json::Reader& reader) {
  return json::read_optional(reader, read_auth_record);
}

json::Value auth_state_to_value(const std::optional<AuthState>& auth) {
  // No account becomes JSON null, which read_auth_state reads back as none.
  if (!auth) return nullptr;
  json::Value out = json::Value::object();
  out["token"] = auth->token;
  out["nick"] = auth->nick;
  out["uuid"] = auth->uuid;
  return out;
}

json::Value auth_state_to_page_value(const std::optional<AuthState>& auth) {
  json::Value out = auth_state_to_value(auth);
  // Null, meaning no account, has no token to remove and passes through unchanged.
  if (out.is_object()) out.erase("token");
  return out;
}

void write_auth_state(std::string& out, const std::optional<AuthState>& auth) {
  out += json::dump_compact(auth_state_to_value(auth));
}

}  // namespace kv
