#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/process.hpp"

namespace kv::platform {

namespace {

std::string errno_text(const fs::path& path, int error = errno) { return path.string() + ": " + std::strerror(error); }

}  // namespace

Status rename_replace(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return make_error(std::strerror(errno));
  return {};
}

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::string_view kCurrentForm = ".kv.tmp-";  // what temporary_sibling names now

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

fs::path temporary_sibling(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  // Not derived from the target's name: a long target name would push it past the name limit.
  return target.parent_path() / (std::string(kCurrentForm) + std::to_string(current_process_id()) + "-" +
                                 std::to_string(counter++));
}

std::optional<int> temporary_sibling_owner(std::string_view file_name) {
  const std::size_t mark = file_name.rfind(kTemporaryMark);
  if (!file_name.starts_with('.') || mark == std::string_view::npos || mark == 0) return std::nullopt;
  const std::string_view numbers = file_name.substr(mark + kTemporaryMark.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid = numbers.substr(0, dash);
  if (!all_digits(pid) || pid.size() > 9 || !all_digits(numbers.substr(dash + 1))) return std::nullopt;
  return std::stoi(std::string(pid));
}

std::size_t remove_dead_temporaries(const fs::path& folder, bool recursive, TemporaryForms forms) {
  std::size_t removed = 0;
  const auto consider = [&](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    // Exactly ".kv.tmp-<pid>-<n>": the mark right after the prefix, never a second one later.
    const bool current = name.starts_with(kCurrentForm) &&
                         name.rfind(kTemporaryMark) == kCurrentForm.size() - kTemporaryMark.size();
    if (forms == TemporaryForms::current && !current) return;
    const std::optional<int> owner = temporary_sibling_owner(name);
    std::error_code ec;
    if (!owner || process_exists(*owner) || entry.is_directory(ec)) return;
    if (fs::remove(entry.path(), ec)) ++removed;
  };
  std::error_code ec;
  if (recursive) {
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      consider(*it);
  } else {
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) consider(*it);
  }
  return removed;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), without_locks_(std::exchange(other.without_locks_, false)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
    without_locks_ = std::exchange(other.without_locks_, false);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) ::close(handle_);  // gives the lock back
}

int lock_now(int descriptor) {
  // flock, not fcntl: its lock belongs to this open folder, so a second open in the same process
  // finds it held too, and closing some other descriptor of the folder never drops it.
  int result;
  do result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

Result<FolderLock> try_lock_folder(const fs::path& folder, LockStep lock) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return make_error(errno_text(folder));
  const int error = lock(fd);
  if (error == 0) return FolderLock(fd, false);
  ::close(fd);
  if (error == EWOULDBLOCK) return FolderLock();
  // A file system that keeps no locks (NFS without its lock service, some others) would
  // otherwise stop whatever needs the lock there for good.
  if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return FolderLock(-1, true);
  return make_error(errno_text(folder, error));
}

fs::path followed_link(const fs::path& path) {
  fs::path current = path;
  // As many hops as the system itself follows before it gives up on a loop.
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

int sync_to_disk(int descriptor) { return ::fsync(descriptor) == 0 ? 0 : errno; }

namespace {

Status refuse_unwritable_target(const fs::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
    return make_error(errno_text(target, EACCES));
  return {};
}

// False with errno set when a write failed.
bool write_whole(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes `bytes` whole to a new temporary sibling of `target` and syncs it; the temporary's path.
// With `exact_mode` the file gets `mode` as it is, past the process's umask.
Result<fs::path> write_temporary(const fs::path& target, std::string_view bytes, fs::perms mode, bool exact_mode,
                                 SyncStep sync) {
  const fs::path temp = temporary_sibling(target);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return make_error(errno_text(target));
  // Words the error (about the target: the temporary name means nothing to whoever reads it)
  // before the clean-up can change errno, then drops the temporary file.
  const auto fail = [&](bool still_open, int code = errno) {
    Error error = make_error(errno_text(target, code));
    if (still_open) ::close(fd);
    ::unlink(temp.c_str());
    return error;
  };
  if (!write_whole(fd, bytes)) return fail(true);
  if (exact_mode && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(true);
  if (const int code = sync(fd); code != 0) return fail(true, code);
  if (::close(fd) != 0) return fail(false);
  return temp;
}

Status rename_into_place(const fs::path& temp, const fs::path& target) {
  if (::rename(temp.c_str(), target.c_str()) == 0) return {};
  Error error = make_error(errno_text(target));
  ::unlink(temp.c_str());
  return error;
}

Status place_atomically(const fs::path& target, std::string_view bytes, fs::perms mode, bool exact_mode,
                        SyncStep sync, const TemporaryUse& check = {}) {
  auto temp = write_temporary(target, bytes, mode, exact_mode, sync);
  if (!temp) return temp.error();
  if (check) {
    if (Status checked = check(*temp); !checked) {
      ::unlink(temp->c_str());
      return checked;
    }
  }
  return rename_into_place(*temp, target);
}

}  // namespace

Status replace_file_atomic(const fs::path& target, std::string_view bytes, fs::perms mode, SyncStep sync,
                           const TemporaryUse& check) {
  // A program keeps the mode it is given: a 0700 launcher stays 0700, also under a strict umask.
  return place_atomically(target, bytes, mode, true, sync, check);
}

Status with_temporary_file(const fs::path& beside, std::string_view bytes, fs::perms mode, const TemporaryUse& use) {
  // Never renamed into place, so never synced.
  auto temp = write_temporary(beside, bytes, mode, true, [](int) { return 0; });
  if (!temp) return temp.error();
  Status used = use(*temp);
  ::unlink(temp->c_str());
  return used;
}

Status write_file_atomic(const fs::path& target, std::string_view bytes, fs::perms mode, SyncStep sync) {
  KV_TRY(refuse_unwritable_target(target));
  return place_atomically(target, bytes, mode, false, sync);
}

Status replace_file_keeping_mode(const fs::path& target, std::string_view bytes, fs::perms new_file_mode) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return write_file_atomic(target, bytes, new_file_mode);
  KV_TRY(refuse_unwritable_target(target));
  // The permission bits only: a set-user-id bit has no business on a file this program wrote.
  const auto kept = static_cast<fs::perms>(st.st_mode) & fs::perms::all;
  return place_atomically(target, bytes, kept, true, sync_to_disk);
}

int hard_link(const char* from, const char* to) { return ::link(from, to) == 0 ? 0 : errno; }

int rename_no_replace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

namespace {

// What link() answers on a file system without hard links (vfat: EPERM).
bool no_hard_links(int code) { return code == EPERM || code == EOPNOTSUPP || code == ENOSYS; }

// What a rename with a flag answers where the file system does not know the flag.
bool no_rename_flags(int code) { return code == EINVAL || code == EOPNOTSUPP || code == ENOSYS; }

void sync_folder_of(const fs::path& target) {
  // The file is in place either way; a folder that cannot be synced changes nothing for now.
  (void)sync_file(target.has_parent_path() ? target.parent_path() : fs::path("."));
}

// The last way to create a file without replacing one: in place, whole and synced before true.
Result<bool> create_exclusive(const fs::path& target, std::string_view bytes, fs::perms mode) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0 && errno == EEXIST) return false;
  if (fd < 0) return make_error(errno_text(target));
  int code = write_whole(fd, bytes) ? sync_to_disk(fd) : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) {
    ::unlink(target.c_str());  // this call's own part, never a whole file
    return make_error(errno_text(target, code));
  }
  sync_folder_of(target);
  return true;
}

}  // namespace

int rename_if_free(const char* from, const char* to, PlaceStep rename) {
  const int code = rename(from, to);
  if (!no_rename_flags(code)) return code;
  struct stat st {};
  if (::lstat(to, &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from, to) == 0 ? 0 : errno;
}

Result<bool> write_file_exclusive(const fs::path& target, std::string_view bytes, fs::perms mode, PlaceStep link,
                                  PlaceStep rename) {
  auto temp = write_temporary(target, bytes, mode, false, sync_to_disk);
  if (!temp) return temp.error();
  // Neither step replaces: each fails with EEXIST where the target exists.
  int code = link(temp->c_str(), target.c_str());
  const bool without_links = no_hard_links(code);
  if (without_links) code = rename(temp->c_str(), target.c_str());
  if (!without_links || code != 0) ::unlink(temp->c_str());  // linked: its second name; failed: all of it
  if (without_links && no_rename_flags(code)) return create_exclusive(target, bytes, mode);
  if (code == EEXIST) return false;
  if (code != 0) return make_error(errno_text(target, code));
  sync_folder_of(target);
  return true;
}

Status sync_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(errno_text(path));
  const int error = sync_to_disk(fd);
  ::close(fd);
  if (error != 0) return make_error(errno_text(path, error));
  return {};
}

Status check_folder_writable(const fs::path& folder) {
  const fs::path probe = temporary_sibling(folder / "probe");
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(errno_text(folder));
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

Status sync_file_system(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(errno_text(path));
  const int error = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) return make_error(errno_text(path, error));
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

Result<std::string> read_file_at_most(const fs::path& path, std::uintmax_t max_bytes) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return make_error(errno_text(path, EISDIR));
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error(errno_text(path));
  std::string bytes;
  std::vector<char> piece(64 * 1024);
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    bytes.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > max_bytes) {
      return make_error(path.string() + ": longer than " + std::to_string(max_bytes) + " bytes");
    }
  }
  if (in.bad()) return make_error(errno_text(path));
  return bytes;
}

}  // namespace kv::platform
