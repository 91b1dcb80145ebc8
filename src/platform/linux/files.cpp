#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/process.hpp"

namespace kv::platform {

namespace {

std::string errno_text(const fs::path& path, int error = errno) { return path.string() + ": " + std::strerror(error); }

}  // namespace

Status rename_replace(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return make_error(std::strerror(errno));
  return {};
}

fs::path temporary_sibling(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() /
         ("." + target.filename().string() + ".tmp-" + std::to_string(current_process_id()) + "-" +
          std::to_string(counter++));
}

Status write_file_atomic(const fs::path& target, std::string_view bytes, fs::perms mode) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
    return make_error(errno_text(target, EACCES));

  const fs::path temp = temporary_sibling(target);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return make_error(errno_text(temp));
  // Words the error before the clean-up can change errno, then drops the temporary file.
  const auto fail = [&](const fs::path& named, bool still_open) {
    Error error = make_error(errno_text(named));
    if (still_open) ::close(fd);
    ::unlink(temp.c_str());
    return error;
  };
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(temp, true);
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(temp, true);
  if (::close(fd) != 0) return fail(temp, false);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(target, false);
  return {};
}

Status create_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return make_error(ec.message());
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return make_error(errno_text(path, EISDIR));
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error(errno_text(path));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return make_error(errno_text(path));
  return out.str();
}

}  // namespace kv::platform
