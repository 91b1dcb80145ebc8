/*
 * Reads the manifest into UpdateInfo through the shared JSON record reader and writes a check's
 * outcome as the JSON the page receives.
 */
#include "update/update_info.hpp"

#include <array>

namespace kv {

namespace {

// kFields and kMembers share their order: the index the reader passes for a field picks the member
// it fills.
constexpr std::array<json::FieldSpec, 3> kFields{{
    {"version", json::Absent::required}, {"url", json::Absent::required}, {"notes", json::Absent::defaulted}}};
constexpr std::array<std::string UpdateInfo::*, 3> kMembers{&UpdateInfo::version, &UpdateInfo::url,
                                                             &UpdateInfo::notes};

Result<UpdateInfo> read_record(json::Reader& reader) {
  UpdateInfo info;
  auto seen = json::read_record(reader, "UpdateInfo", kFields, [&](std::size_t i) {
    // A field absent and defaulted, such as notes, is never assigned and stays empty.
    return json::assign(reader.read_string(), info.*kMembers[i]);
  });
  if (!seen) return seen.error();
  return info;
}

json::Value info_to_value(const std::optional<UpdateInfo>& info) {
  // No info gives JSON null under "info".
  if (!info) return nullptr;
  json::Value out = json::Value::object();
  out["version"] = info->version;
  out["url"] = info->url;
  out["notes"] = info->notes;
  return out;
}

}  // namespace

Result<UpdateInfo> read_update_info(std::string_view text) {
  return json::read_document<UpdateInfo>(text, read_record);
}

std::string write_update_check(const UpdateCheck& check) {
  json::Value out = json::Value::object();
  out["available"] = check.available;
  out["current"] = check.current;
  out["info"] = info_to_value(check.info);
  return json::dump_compact(out);
}

}  // namespace kv
