/*
 * Turns the encoded path of a local-file request into an absolute picture file the page may load.
 * resolve_local_file percent-decodes the path, rejects NUL bytes and relative paths, and
 * normalizes it lexically. It then checks the path against the scope patterns, requires a known
 * picture extension, and finally checks that a regular file exists there.
 */
#include "webui/local_files.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include "common/ascii.hpp"
#include "common/safe_path.hpp"

namespace kv::webui {
namespace fs = std::filesystem;
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string picture_mime_type(const fs::path& path) {
  static const std::map<std::string, std::string> types = {
      {".png", "image/png"},   {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".webp", "image/webp"}, {".gif", "image/gif"},  {".bmp", "image/bmp"},
  };
  // The extension is lowercased before lookup, so "shot.PNG" is served as image/png.
  auto found = types.find(ascii_lowercase(path.extension().string()));
  return found == types.end() ? std::string() : found->second;
}

}  // namespace

Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both hex digits must be present: "%4" or a trailing "%" fails, while "%2F" decodes to '/'.
    int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) return make_error("bad percent escape in " + std::string(text));
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool scope_admits(const std::vector<std::string>& scope, const fs::path& path) {
  return std::any_of(scope.begin(), scope.end(), [&](const std::string& pattern) {
    if (pattern == "**") return true;
    if (!pattern.ends_with("/**")) return false;
    return path_starts_with(path, fs::path(pattern.substr(0, pattern.size() - 3)));
  });
}

Result<LocalFile> resolve_local_file(std::string_view encoded_path, const std::vector<std::string>& scope) {
  auto decoded = percent_decode(encoded_path);
  if (!decoded) return decoded.error();
  if (decoded->find('\0') != std::string::npos) return make_error("not a file path");
  fs::path path(*decoded);
  if (!path.is_absolute()) return make_error("not an absolute path: " + *decoded);
  path = path.lexically_normal();
  if (!scope_admits(scope, path)) return make_error("outside the allowed scope: " + path.string());
  std::string mime = picture_mime_type(path);
  if (mime.empty()) return make_error("not a picture: " + path.string());
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return make_error("no such file: " + path.string());
  return LocalFile{path, mime};
}

}  // namespace kv::webui
