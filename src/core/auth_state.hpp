#pragma once
// The stored sign-in with the community account API.
#include <optional>
#include <string>

#include "common/json_reader.hpp"

namespace kv {

struct AuthState {
  std::string token;
  std::string nick;
  std::string uuid;

  bool operator==(const AuthState&) const = default;
};

// null gives none.
Result<std::optional<AuthState>> read_auth_state(json::Reader& reader);
json::Value auth_state_to_value(const std::optional<AuthState>& auth);
void write_auth_state(std::string& out, const std::optional<AuthState>& auth);
// The account as the page receives it: nick and uuid, never the token, which a script in the
// page has no use for.
json::Value auth_state_to_page_value(const std::optional<AuthState>& auth);

}  // namespace kv
