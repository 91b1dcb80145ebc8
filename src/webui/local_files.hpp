#pragma once
// The local-file protocol: the page loads pictures of the player's folders through it
// ("asset://localhost/" followed by the whole path percent-encoded as one component).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace kv::webui {

struct LocalFile {
  std::filesystem::path path;
  std::string mime_type;
};

Result<std::string> percent_decode(std::string_view text);

// True when a scope pattern admits the path: "**" admits every path, "<folder>/**" every path
// below that folder (compared component by component).
bool scope_admits(const std::vector<std::string>& scope, const std::filesystem::path& path);

// Resolves the encoded path of a request (what follows "asset://localhost/") to a file the
// page may load. Only absolute paths of picture files inside the scope are served: the page
// needs nothing else from the player's disk.
Result<LocalFile> resolve_local_file(std::string_view encoded_path, const std::vector<std::string>& scope);

}  // namespace kv::webui
