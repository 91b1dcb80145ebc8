#pragma once
// Where version preparation finds its documents: the addresses built from the endpoints, the
// rewrite of the newer metadata host, and the lookup of a version in Mojang's manifest.
#include <string>
#include <string_view>

#include "common/endpoints.hpp"
#include "common/json_reader.hpp"

namespace kv {

class VersionSources {
 public:
  explicit VersionSources(const Endpoints& endpoints);

  std::string manifest_url() const;                           // older metadata host
  std::string mirror_document_url(std::string_view id) const; // community CDN
  std::string builtin_asset_index_url() const;                // newer metadata host, index "17"
  std::string asset_object_url(std::string_view hash) const;  // asset host, "/<hh>/<hash>"
  // Every occurrence of the newer metadata host's name replaced by the older one's.
  std::string rewrite_host(std::string url) const;

 private:
  Endpoints endpoints_;
};

inline constexpr const char* kDefaultAssetsId = "17";

// The host name (with its port, when given) of an absolute URL.
std::string_view host_of(std::string_view url);

struct ManifestEntry {
  enum class Outcome { bad_manifest, not_listed, no_url, found };
  Outcome outcome = Outcome::bad_manifest;
  std::string url;
};

// The first element of the manifest's "versions" that is an object with the string "id" `id`,
// and its string "url".
ManifestEntry find_in_manifest(const json::Value& manifest, std::string_view id);

// Whether an outside name may name one folder or file by itself: a safe relative path of a
// single component.
bool is_plain_name(std::string_view name);

// Whether `hash` is a SHA-1 written as 40 hexadecimal digits.
bool is_sha1_hex(std::string_view hash);

}  // namespace kv
