/*
 * Reads the whole launcher.json document into a StoreShape and turns one back into JSON. Each
 * record reader pairs a table of field specs with a callback that json::read_record calls with the
 * index of the key it met. Nested records (settings, skin, backgrounds, auth) are read by their
 * own readers inside that callback. store_to_value takes the account to write as a separate
 * argument, so the file and the page each get their own form of it.
 */
#include "core/store_shape.hpp"

#include <array>

namespace kv {

namespace {

using json::Absent;
using json::assign;

Result<BgRef> read_bg_ref(json::Reader& reader) {
  static constexpr std::array<json::FieldSpec, 3> kFields{
      {{"id", Absent::required}, {"name", Absent::required}, {"file", Absent::required}}};
  // Member pointers in the same order as kFields, so one callback serves all three string fields:
  // index 1 writes bg.name.
  static constexpr std::array<std::string BgRef::*, 3> kMembers{&BgRef::id, &BgRef::name, &BgRef::file};
  BgRef bg;
  auto seen = json::read_record(reader, "BgRef", kFields, [&](std::size_t i) {
    return assign(reader.read_string(), bg.*kMembers[i]);
  });
  if (!seen) return seen.error();
  return bg;
}

Result<Skin> read_skin_record(json::Reader& reader) {
  // Of the two keys, only model is marked required.
  static constexpr std::array<json::FieldSpec, 2> kFields{{{"model", Absent::required}, {"file", Absent::none}}};
  Skin skin;
  auto seen = json::read_record(reader, "Skin", kFields, [&](std::size_t i) -> Status {
    if (i == 0) return assign(reader.read_string(), skin.model);
    return assign(json::read_optional_string(reader), skin.file);
  });
  if (!seen) return seen.error();
  return skin;
}

}  // namespace

// Clearing the account also drops any sealed account held for later, so that a sign-out is not
// undone by reopen_held_account or written back by the next save. Setting an account leaves
// sealed_auth as it is.
void replace_account(StoreShape& store, std::optional<AuthState> auth) {
  if (!auth) store.sealed_auth.reset();
  store.auth = std::move(auth);
}

std::string default_last_version() { return "1.21.1"; }
std::string default_last_server() { return "create"; }

StoreShape empty_store() { return StoreShape{}; }

Result<std::optional<Skin>> read_skin(json::Reader& reader) { return json::read_optional(reader, read_skin_record); }

Result<std::vector<BgRef>> read_bg_refs(json::Reader& reader) { return json::read_list(reader, read_bg_ref); }

Result<StoreShape> read_store(std::string_view text) {
  static constexpr std::array<json::FieldSpec, 6> kFields{{
      {"settings", Absent::required}, {"skin", Absent::none}, {"backgrounds", Absent::defaulted},
      {"lastVersion", Absent::defaulted}, {"lastServer", Absent::defaulted}, {"auth", Absent::none}}};
  return json::read_document<StoreShape>(text, [](json::Reader& r) -> Result<StoreShape> {
    StoreShape store;
    // Set before reading so that a file without lastVersion or lastServer keeps these values.
    store.lastVersion = default_last_version();
    store.lastServer = default_last_server();
    auto seen = json::read_record(r, "StoreShape", kFields, [&](std::size_t i) -> Status {
      switch (i) {
        case 0: return assign(read_settings(r), store.settings);
        case 1: return assign(read_skin(r), store.skin);
        case 2: return assign(read_bg_refs(r), store.backgrounds);
        case 3: return assign(r.read_string(), store.lastVersion);
        case 4: return assign(r.read_string(), store.lastServer);
        // Index 5, auth.
        default: return assign(read_auth_state(r), store.auth);
      }
    });
    if (!seen) return seen.error();
    return store;
  });
}

json::Value skin_to_value(const std::optional<Skin>& skin) {
  // No skin is written as JSON null.
  if (!skin) return nullptr;
  json::Value out = json::Value::object();
  out["model"] = skin->model;
  out["file"] = json::optional_value(skin->file);
  return out;
}

json::Value bg_ref_to_value(const BgRef& bg) {
  json::Value out = json::Value::object();
  out["id"] = bg.id;
  out["name"] = bg.name;
  out["file"] = bg.file;
  return out;
}

// auth_as_written stands in the output for store.auth: store_file_text passes the account with its
// token protected, or the account still held sealed.
json::Value store_to_value(const StoreShape& store, const std::optional<AuthState>& auth_as_written) {
  json::Value out = json::Value::object();
  out["settings"] = settings_to_value(store.settings);
  out["skin"] = skin_to_value(store.skin);
  json::Value backgrounds = json::Value::array();
  for (const auto& bg : store.backgrounds) backgrounds.push_back(bg_ref_to_value(bg));
  out["backgrounds"] = std::move(backgrounds);
  out["lastVersion"] = store.lastVersion;
  out["lastServer"] = store.lastServer;
  out["auth"] = auth_state_to_value(auth_as_written);
  return out;
}

std::string write_store_compact(const StoreShape& store) {
  // The page's form: auth is rewritten from the plain account by auth_state_to_page_value, and
  // sealed_auth is not included.
  json::Value out = store_to_value(store, std::nullopt);
  out["auth"] = auth_state_to_page_value(store.auth);
  return json::dump_compact(out);
}

}  // namespace kv
