#pragma once
// The launcher's typed view of a Minecraft version document. Only what the launcher uses is
// kept; every other key is skipped.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reader.hpp"
#include "common/result.hpp"

namespace kv {

struct OsRule {
  std::optional<std::string> name;
  // Read only where the system's rules compare an architecture; kept as given.
  std::optional<json::Value> arch;

  bool operator==(const OsRule&) const = default;
};

struct Rule {
  std::string action;                    // required
  std::optional<OsRule> os;
  std::optional<json::Value> features;   // kept as given, whatever its kind

  bool operator==(const Rule&) const = default;
};

// One downloadable file.
struct LibArtifact {
  std::optional<std::string> path;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
  std::optional<std::string> url;

  bool operator==(const LibArtifact&) const = default;
};

struct Downloads {
  std::optional<LibArtifact> artifact;
  // By classifier name ("natives-windows"); a name given twice keeps the later value.
  std::optional<std::map<std::string, LibArtifact>> classifiers;

  bool operator==(const Downloads&) const = default;
};

struct LibEntry {
  std::optional<std::vector<Rule>> rules;
  std::optional<Downloads> downloads;

  bool operator==(const LibEntry&) const = default;
};

struct ClientDownloads {
  LibArtifact client;  // required

  bool operator==(const ClientDownloads&) const = default;
};

struct AssetIndex {
  std::string url;  // required

  bool operator==(const AssetIndex&) const = default;
};

// Argument templates, each element kept unchanged (texts, objects with rules and value, ...).
struct Args {
  std::optional<std::vector<json::Value>> jvm;
  std::optional<std::vector<json::Value>> game;

  bool operator==(const Args&) const = default;
};

struct VersionJson {
  std::string id;
  std::string type;
  std::optional<std::string> assets;
  std::string mainClass;
  std::optional<ClientDownloads> downloads;
  std::optional<AssetIndex> assetIndex;
  std::vector<LibEntry> libraries;
  std::optional<Args> arguments;
  std::optional<std::string> inheritsFrom;

  bool operator==(const VersionJson&) const = default;
};

// Reads a whole version document. Errors carry the reader's text with its position
// ("missing field `url` at line 3 column 4").
Result<VersionJson> read_version_json(std::string_view text);

// Reads the value of an argument object's "rules" key (null when the key is missing): an array
// of rules; anything else, null included, is a type error.
Result<std::vector<Rule>> rules_from_value(const json::Value& value);

}  // namespace kv
