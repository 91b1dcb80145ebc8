#pragma once
// The built page, compressed into the executable: one Brotli stream per file, keyed by its
// path with one leading slash ("/index.html"), with the script hashes its policy needs.
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace kv::webui {

struct AssetEntry {
  std::string_view key;
  std::string_view mime_type;
  std::span<const unsigned char> brotli;
};

class EmbeddedAssets {
 public:
  using PageHashes = std::map<std::string, std::vector<std::string>, std::less<>>;

  EmbeddedAssets(std::vector<AssetEntry> entries, std::string global_script_hash, PageHashes page_hashes);

  // In table order.
  const std::vector<AssetEntry>& entries() const { return entries_; }
  // Exact key; nullptr when there is no such file.
  const AssetEntry* find(std::string_view key) const;
  // The file decompressed in full, on every call.
  Result<std::string> content(std::string_view key) const;
  // Script hash sources for the page's policy: the one for every page, then the page's own.
  std::vector<std::string> script_hashes(std::string_view page_key) const;

 private:
  std::vector<AssetEntry> entries_;
  std::string global_script_hash_;
  PageHashes page_hashes_;
};

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed);

// The table generated from the page's build.
EmbeddedAssets embedded_assets();
// The application icon file (icons/icon.ico), as built in.
std::span<const unsigned char> application_icon_ico();

}  // namespace kv::webui
