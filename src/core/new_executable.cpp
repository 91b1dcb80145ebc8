#include "core/new_executable.hpp"

#include <string>

#include "platform/files.hpp"
#include "platform/program_image.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;

// The executable's own permission bits exactly (a 0700 launcher stays 0700). A file that its
// owner could not run (never a launcher that ran) gets run permission wherever it can be read.
fs::perms program_mode(fs::perms existing) {
  const fs::perms bits = existing & fs::perms::all;
  if ((bits & fs::perms::owner_exec) != fs::perms::none) return bits;
  return bits | static_cast<fs::perms>((static_cast<unsigned>(bits) & 0444u) >> 2);
}

std::string system_text(const fs::path& path, const std::error_code& ec) { return path.string() + ": " + ec.message(); }

// The content of a staged file that passes the check. A link is refused: renaming it would put
// the link, not a program, in the executable's place.
Result<std::string> read_executable(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return make_error(system_text(path, ec));
  if (!fs::is_regular_file(status)) return make_error(path.string() + ": не обычный файл");
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return make_error(system_text(path, ec));
  KV_TRY(check_executable_size(size));  // before anything is read into memory
  auto bytes = platform::read_file(path);
  if (!bytes) return bytes.error();
  KV_TRY(check_executable_image(*bytes));
  return bytes;
}

}  // namespace

Status check_executable_size(std::uint64_t size) {
  if (size == 0) return make_error("файл пуст");
  if (size < kSmallestExecutable) return make_error("файл слишком мал для программы: " + std::to_string(size) + " байт");
  if (size > kLargestExecutable) return make_error("файл слишком велик для программы: " + std::to_string(size) + " байт");
  return {};
}

Status check_executable_image(std::string_view bytes) {
  KV_TRY(check_executable_size(bytes.size()));
  return platform::check_program_image(bytes);
}

Status check_executable_file(const fs::path& path) {
  auto bytes = read_executable(path);
  if (!bytes) return bytes.error();
  return {};
}

Status replace_executable(const fs::path& source, const fs::path& target) {
  auto bytes = read_executable(source);
  if (!bytes) return bytes.error();
  std::error_code ec;
  // The new program gets the executable's mode, and a new one is executable by all. Set before
  // it is renamed: the target path never names a file that cannot be run.
  const fs::file_status existing = fs::status(target, ec);
  const fs::perms mode = !ec && fs::exists(existing) ? program_mode(existing.permissions()) : kExecutable;
  fs::permissions(source, mode, fs::perm_options::replace, ec);
  if (ec) return make_error(system_text(source, ec));
  fs::rename(source, target, ec);
  if (!ec) return {};
  if (ec != std::errc::cross_device_link) return make_error(system_text(target, ec));
  // The copy goes to a temporary name beside the target and is synced before it is renamed
  // over it, so a crash leaves the old executable or the whole new one. Like the rename, this
  // replaces an executable without write permission.
  KV_TRY(platform::replace_file_atomic(target, *bytes, mode));
  fs::remove(source, ec);  // in place already; a leftover is replaced by the next download
  return {};
}

}  // namespace kv
