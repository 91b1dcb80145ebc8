/*
 * Turns a version document's text into VersionJson with the json reader. Each record reader pairs
 * a table of field specs with a callback, and json::read_record calls that callback with the index
 * of the key it meets so the value is read into the struct. Nested readers follow the document's
 * shape, from VersionJson through libraries, downloads and artifacts down to rules. Keys outside a
 * table are skipped, and each spec's Absent value decides what a missing key leads to.
 */
#include "game_files/version_json.hpp"

#include <array>
#include <functional>
#include <span>

#include "platform/system_facts.hpp"

namespace kv {

namespace {

using json::Absent;
using json::Reader;
using json::assign;
using json::read_list;
using json::read_optional;

// Keeps any JSON value unchanged, for parts whose shape is checked later or not at all.
Result<json::Value> read_free(Reader& reader) { return reader.read_value(); }


Result<OsRule> read_os_rule(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 2> kAllFields{{{"name", Absent::none}, {"arch", Absent::none}}};
  // Where the rules compare no architecture, "arch" is an unknown key like any other.
  static constexpr std::span<const json::FieldSpec> kFields(kAllFields.data(), platform::kThisSystem.os_arch.empty() ? 1 : 2);
  OsRule os;
  auto seen = json::read_record(reader, "OsRule", kFields, [&](std::size_t i) {
    // Indexes follow kFields' order: 0 is "name", 1 is "arch".
    return i == 0 ? assign(json::read_optional_string(reader), os.name) : assign(read_optional(reader, read_free), os.arch);
  });
  if (!seen) return seen.error();
  return os;
}

Result<Rule> read_rule(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 3> kFields{
      {{"action", Absent::required}, {"os", Absent::none}, {"features", Absent::none}}};
  Rule rule;
  auto seen = json::read_record(reader, "Rule", kFields, [&](std::size_t i) -> Status {
    switch (i) {
      // Indexes follow kFields: 0 is action, 1 is os, anything else is features.
      case 0: return assign(reader.read_string(), rule.action);
      case 1: return assign(read_optional(reader, read_os_rule), rule.os);
      default: return assign(read_optional(reader, read_free), rule.features);
    }
  });
  if (!seen) return seen.error();
  return rule;
}

Result<std::vector<Rule>> read_rules(Reader& reader) { return read_list(reader, read_rule); }

Result<LibArtifact> read_artifact(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 4> kFields{
      {{"path", Absent::none}, {"sha1", Absent::none}, {"size", Absent::none}, {"url", Absent::none}}};
  LibArtifact artifact;
  auto seen = json::read_record(reader, "LibArtifact", kFields, [&](std::size_t i) -> Status {
    switch (i) {
      case 0: return assign(json::read_optional_string(reader), artifact.path);
      case 1: return assign(json::read_optional_string(reader), artifact.sha1);
      // When present, the size must read as an unsigned 64-bit number.
      case 2: return assign(read_optional(reader, [](Reader& r) { return r.read_u64(); }), artifact.size);
      default: return assign(json::read_optional_string(reader), artifact.url);
    }
  });
  if (!seen) return seen.error();
  return artifact;
}

// Every value must be an artifact object; a repeated name keeps the later one.
Result<std::map<std::string, LibArtifact>> read_classifiers(Reader& reader) {
  // Expects an object; any other value fails with the reader's error naming "a map".
  KV_TRY(reader.begin_object("a map"));
  std::map<std::string, LibArtifact> classifiers;
  while (true) {
    auto key = reader.next_key();
    if (!key) return key.error();
    // next_key yields an empty optional at the end of the object, which returns what has been read
    // so far.
    if (!*key) return classifiers;
    auto artifact = read_artifact(reader);
    if (!artifact) return artifact.error();
    // operator[] overwrites, so when a key is given twice the later artifact stays.
    classifiers[std::move(**key)] = std::move(*artifact);
  }
}

Result<Downloads> read_downloads(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 2> kFields{{{"artifact", Absent::none}, {"classifiers", Absent::none}}};
  Downloads downloads;
  auto seen = json::read_record(reader, "Downloads", kFields, [&](std::size_t i) -> Status {
    // 0 is "artifact", 1 is "classifiers".
    if (i == 0) return assign(read_optional(reader, read_artifact), downloads.artifact);
    return assign(read_optional(reader, read_classifiers), downloads.classifiers);
  });
  if (!seen) return seen.error();
  return downloads;
}

Result<LibEntry> read_lib_entry(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 2> kFields{{{"rules", Absent::none}, {"downloads", Absent::none}}};
  LibEntry entry;
  auto seen = json::read_record(reader, "LibEntry", kFields, [&](std::size_t i) -> Status {
    if (i == 0) return assign(read_optional(reader, read_rules), entry.rules);
    return assign(read_optional(reader, read_downloads), entry.downloads);
  });
  if (!seen) return seen.error();
  return entry;
}

Result<ClientDownloads> read_client_downloads(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 1> kFields{{{"client", Absent::required}}};
  ClientDownloads downloads;
  // The table has one field, so the callback ignores the index.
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

Result<std::vector<json::Value>> read_templates(Reader& reader) { return read_list(reader, read_free); }

Result<Args> read_args(Reader& reader) {
  static constexpr std::array<json::FieldSpec, 2> kFields{{{"jvm", Absent::none}, {"game", Absent::none}}};
  Args args;
  auto seen = json::read_record(reader, "Args", kFields, [&](std::size_t i) -> Status {
    // Index 0 selects jvm and index 1 selects game; both are read the same way.
    auto& field = i == 0 ? args.jvm : args.game;
    return assign(read_optional(reader, read_templates), field);
  });
  if (!seen) return seen.error();
  return args;
}

Result<VersionJson> read_version(Reader& reader) {
  // The callback's switch follows this order, so a key added here needs its case at the same
  // index.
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
      case 2: return assign(json::read_optional_string(reader), version.assets);
      case 3: return assign(reader.read_string(), version.mainClass);
      case 4: return assign(read_optional(reader, read_client_downloads), version.downloads);
      case 5: return assign(read_optional(reader, read_asset_index), version.assetIndex);
      // Each library entry goes through read_lib_entry; unlike the other nested parts, the list is
      // not optional.
      case 6: return assign(read_list(reader, read_lib_entry), version.libraries);
      case 7: return assign(read_optional(reader, read_args), version.arguments);
      // The last index is inheritsFrom, which prepare_version uses to fetch a parent.
      default: return assign(json::read_optional_string(reader), version.inheritsFrom);
    }
  });
  if (!seen) return seen.error();
  return version;
}

}  // namespace

Result<VersionJson> read_version_json(std::string_view text) {
  // Reads the whole text as one document with read_version.
  return json::read_document<VersionJson>(text, read_version);
}

Result<std::vector<Rule>> rules_from_value(const json::Value& value) {
  // Reads an already parsed value with the same rule reader the document uses.
  return json::read_parsed<std::vector<Rule>>(value, read_rules);
}

}  // namespace kv
