#pragma once
// Everything the launcher keeps between runs, mirrored to "launcher.json".
#include <optional>
#include <string>
#include <vector>

#include "common/json_reader.hpp"
#include "core/auth_state.hpp"
#include "core/settings.hpp"

namespace kv {

struct Skin {
  std::string model;
  std::optional<std::string> file;  // the player's own picture in the skins folder

  bool operator==(const Skin&) const = default;
};

struct BgRef {
  std::string id;
  std::string name;
  std::string file;

  bool operator==(const BgRef&) const = default;
};

struct StoreShape {
  Settings settings;
  std::optional<Skin> skin;
  std::vector<BgRef> backgrounds;
  std::string lastVersion;
  std::string lastServer;
  std::optional<AuthState> auth;
  // The account as the file holds it when its token could not be opened this run (a locked or
  // silent keyring): never shown, written back unchanged until an account is stored or removed.
  std::optional<AuthState> sealed_auth;

  bool operator==(const StoreShape&) const = default;
};

// Stores `auth` as the account. None removes it, and an account held sealed with it; a new
// account that cannot be sealed leaves the held one in the file.
void replace_account(StoreShape& store, std::optional<AuthState> auth);

std::string default_last_version();
std::string default_last_server();

// The store the loader falls back to: empty texts, zeros, false, nothing optional.
StoreShape empty_store();

Result<std::optional<Skin>> read_skin(json::Reader& reader);
Result<std::vector<BgRef>> read_bg_refs(json::Reader& reader);
json::Value skin_to_value(const std::optional<Skin>& skin);
json::Value bg_ref_to_value(const BgRef& bg);

// Reads the whole document; the account token is left as stored (plain or protected).
Result<StoreShape> read_store(std::string_view text);

// The store as a JSON value, with `auth_as_written` in place of the account (the file holds
// the token protected).
json::Value store_to_value(const StoreShape& store, const std::optional<AuthState>& auth_as_written);
// The compact form of the `store_get` reply: the account without its token.
std::string write_store_compact(const StoreShape& store);

}  // namespace kv
