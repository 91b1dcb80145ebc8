/*
 * Decides whether a file on disk already matches an expected size and SHA-1, checking the cheap
 * size first so a mismatched file is never hashed.
 */
#include "game_files/file_check.hpp"

#include "game_files/sha1.hpp"

namespace kv {

bool file_ok(const std::filesystem::path& path, const std::optional<std::string>& sha1,
             std::optional<std::uint64_t> size) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return false;
  if (size) {
    std::uintmax_t length = std::filesystem::file_size(path, ec);
    if (ec || length != *size) return false;  // a wrong length is never read
  }
  if (!sha1) return true;
  std::optional<std::string> actual = sha1_file_hex(path);
  // A file that cannot be hashed yields no digest and fails.
  return actual && *actual == *sha1;
}

}  // namespace kv
