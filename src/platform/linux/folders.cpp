/*
 * Works out where the launcher keeps its files on Linux: the data folder from XDG_DATA_HOME or
 * HOME, the binary through /proc/self/exe with resources beside it, and a per-user temporary
 * folder. ensure_private_dir creates a folder with mode 0700, accepts one that already exists only
 * if it is a real directory owned by this user, and takes group and other bits off it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/linux_services.hpp"

namespace kv::platform {

namespace {

// An empty value counts as unset, so XDG_DATA_HOME="" falls back to HOME.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

// Unlike env, an empty value comes back as an empty string, not nullopt.
std::optional<std::string> ProcessEnvironment::get(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Result<fs::path> LinuxFolders::app_data_dir() const {
  // A relative XDG_DATA_HOME is skipped and HOME is used instead.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg) / kAppIdentifier;
  if (auto home = env("HOME")) return fs::path(*home) / ".local" / "share" / kAppIdentifier;
  return make_error("neither XDG_DATA_HOME nor HOME is set");
}

Result<fs::path> LinuxFolders::executable_path() const {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error(ec.message());
  return exe;
}

Result<fs::path> LinuxFolders::resource_dir() const {
  auto exe = executable_path();
  if (!exe) return exe.error();
  return exe->parent_path() / "resources";
}

Result<fs::path> LinuxFolders::private_temp_dir() const {
  // For example, uid 1000 with TMPDIR unset gives /tmp/kelvaron-1000.
  fs::path base = env("TMPDIR").value_or("/tmp");
  return ensure_private_dir(base / ("kelvaron-" + std::to_string(::getuid())));
}

Result<fs::path> ensure_private_dir(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error(path.string() + ": " + std::strerror(errno));
  struct stat st {};
  // lstat does not follow a symlink placed at the path, so a link fails the S_ISDIR check below.
  if (::lstat(path.c_str(), &st) != 0) return make_error(path.string() + ": " + std::strerror(errno));
  // Someone else may have made it first in a shared temporary folder: refuse anything that
  // is not our own private folder.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return make_error(path.string() + ": not a private folder of this user");
  // For example, mode 0755 has 055 set and becomes 0700; a folder already at 0700 is not touched.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
    return make_error(path.string() + ": " + std::strerror(errno));
  return path;
}

}  // namespace kv::platform
