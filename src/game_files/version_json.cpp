#include "game_files/version_json.hpp"

#include <array>
#include <functional>

namespace kv {

namespace {

using json::Absent;
using json::Reader;

template <class T>
using ReadFn = std::function<Result<T>(Reader&)>;

template <class T>
Status assign(Result<T> read, T& field) {
  if (!read) return read.error();
  field = std::move(*read);
  return {};
}

// A field whose null means "absent".
template <class T>
Result<std::optional<T>> read_optional(Reader& reader, const ReadFn<T>& read) {
  auto is_null = reader.take_null();
  if (!is_null) return is_null.error();
  if (*is_null) return std::optional<T>();
  auto value = read(reader);
  if (!value) return value.error();
  return std::optional<T>(std::move(*value));
}

template <class T>
Result<std::vector<T>> read_list(Reader& reader, const ReadFn<T>& read_element) {
  KV_TRY(reader.begin_array("a sequence"));
  std::vector<T> list;
  while (true) {
    auto more = reader.next_element();
    if (!more) return more.error();
    if (!*more) return list;
    auto element = read_element(reader);
    if (!element) return element.error();
    list.push_back(std::move(*element));
  }
}

Result<std::string> read_text(Reader& reader) { return reader.read_string(); }
Result<json::Value> read_free(Reader& reader) { return reader.read_value(); }

Result<std::optional<std::string>> read_optional_text(Reader& reader) {
  return read_optional<std::string>(reader, read_text);
}

Result<OsRule> read_os_rule(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 1> kFields{{{"name", Absent::none}}};
  OsRule os;
  auto seen = json::read_record(reader, "OsRule", kFields,
                                [&](std::size_t) { return assign(read_optional_text(reader), os.name); });
  if (!seen) return seen.error();
  return os;
}

Result<Rule> read_rule(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 3> kFields{
      {{"action", Absent::required}, {"os", Absent::none}, {"features", Absent::none}}};
  Rule rule;
  auto seen = json::read_record(reader, "Rule", kFields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(reader.read_string(), rule.action);
      case 1: return assign(read_optional<OsRule>(reader, read_os_rule), rule.os);
      default: return assign(read_optional<json::Value>(reader, read_free), rule.features);
    }
  });
  if (!seen) return seen.error();
  return rule;
}

Result<std::vector<Rule>> read_rules(Reader& reader) { return read_list<Rule>(reader, read_rule); }

Result<LibArtifact> read_artifact(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 4> kFields{
      {{"path", Absent::none}, {"sha1", Absent::none}, {"size", Absent::none}, {"url", Absent::none}}};
  LibArtifact artifact;
  auto seen = json::read_record(reader, "LibArtifact", kFields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(read_optional_text(reader), artifact.path);
      case 1: return assign(read_optional_text(reader), artifact.sha1);
      case 2: return assign(read_optional<std::uint64_t>(reader, [](Reader& r) { return r.read_u64(); }), artifact.size);
      default: return assign(read_optional_text(reader), artifact.url);
    }
  });
  if (!seen) return seen.error();
  return artifact;
}

// Every value must be an artifact object; a repeated name keeps the later one.
Result<std::map<std::string, LibArtifact>> read_classifiers(Reader& reader) {
  KV_TRY(reader.begin_object("a map"));
  std::map<std::string, LibArtifact> classifiers;
  while (true) {
    auto key = reader.next_key();
    if (!key) return key.error();
    if (!*key) return classifiers;
    auto artifact = read_artifact(reader);
    if (!artifact) return artifact.error();
    classifiers[std::move(**key)] = std::move(*artifact);
  }
}

Result<Downloads> read_downloads(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 2> kFields{{{"artifact", Absent::none}, {"classifiers", Absent::none}}};
  Downloads downloads;
  auto seen = json::read_record(reader, "Downloads", kFields, [&](std::size_t i) -> Status {
    if (i == 0) return assign(read_optional<LibArtifact>(reader, read_artifact), downloads.artifact);
    return assign(read_optional<std::map<std::string, LibArtifact>>(reader, read_classifiers), downloads.classifiers);
  });
  if (!seen) return seen.error();
  return downloads;
}

Result<LibEntry> read_lib_entry(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 2> kFields{{{"rules", Absent::none}, {"downloads", Absent::none}}};
  LibEntry entry;
  auto seen = json::read_record(reader, "LibEntry", kFields, [&](std::size_t i) -> Status {
    if (i == 0) return assign(read_optional<std::vector<Rule>>(reader, read_rules), entry.rules);
    return assign(read_optional<Downloads>(reader, read_downloads), entry.downloads);
  });
  if (!seen) return seen.error();
  return entry;
}

Result<ClientDownloads> read_client_downloads(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 1> kFields{{{"client", Absent::required}}};
  ClientDownloads downloads;
  auto seen = json::read_record(reader, "ClientDownloads", kFields,
                                [&](std::size_t) { return assign(read_artifact(reader), downloads.client); });
  if (!seen) return seen.error();
  return downloads;
}

Result<AssetIndex> read_asset_index(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 1> kFields{{{"url", Absent::required}}};
  AssetIndex index;
  auto seen = json::read_record(reader, "AssetIndex", kFields,
                                [&](std::size_t) { return assign(reader.read_string(), index.url); });
  if (!seen) return seen.error();
  return index;
}

Result<std::vector<json::Value>> read_templates(Reader& reader) { return read_list<json::Value>(reader, read_free); }

Result<Args> read_args(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 2> kFields{{{"jvm", Absent::none}, {"game", Absent::none}}};
  Args args;
  auto seen = json::read_record(reader, "Args", kFields, [&](std::size_t i) -> Status {
    auto& field = i == 0 ? args.jvm : args.game;
    return assign(read_optional<std::vector<json::Value>>(reader, read_templates), field);
  });
  if (!seen) return seen.error();
  return args;
}

Result<VersionJson> read_version(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 9> kFields{{{"id", Absent::defaulted},
                                                           {"type", Absent::defaulted},
                                                           {"assets", Absent::none},
                                                           {"mainClass", Absent::defaulted},
                                                           {"downloads", Absent::none},
                                                           {"assetIndex", Absent::none},
                                                           {"libraries", Absent::defaulted},
                                                           {"arguments", Absent::none},
                                                           {"inheritsFrom", Absent::none}}};
  VersionJson version;
  auto seen = json::read_record(reader, "VersionJson", kFields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(reader.read_string(), version.id);
      case 1: return assign(reader.read_string(), version.type);
      case 2: return assign(read_optional_text(reader), version.assets);
      case 3: return assign(reader.read_string(), version.mainClass);
      case 4: return assign(read_optional<ClientDownloads>(reader, read_client_downloads), version.downloads);
      case 5: return assign(read_optional<AssetIndex>(reader, read_asset_index), version.assetIndex);
      case 6: return assign(read_list<LibEntry>(reader, read_lib_entry), version.libraries);
      case 7: return assign(read_optional<Args>(reader, read_args), version.arguments);
      default: return assign(read_optional_text(reader), version.inheritsFrom);
    }
  });
  if (!seen) return seen.error();
  return version;
}

}  // namespace

Result<VersionJson> read_version_json(std::string_view text) {
  return json::read_document<VersionJson>(text, read_version);
}

Result<std::vector<Rule>> rules_from_value(const json::Value& value) {
  return json::read_parsed<std::vector<Rule>>(value, read_rules);
}

}  // namespace kv
