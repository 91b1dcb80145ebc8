#pragma once
// File operations with the launcher's rules: whole files replaced atomically.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace kv::platform {

namespace fs = std::filesystem;

// Renames `from` over `to`, replacing an existing file.
Status rename_replace(const fs::path& from, const fs::path& to);

// Makes what was written to an open file durable; gives 0 or the system's error number.
// sync_to_disk() is the real step; tests pass one that fails.
using SyncStep = int (*)(int descriptor);
int sync_to_disk(int descriptor);

// Writes `bytes` to a temporary file beside `target`, syncs it with `sync` and renames it into
// place. A target that exists but is not writable, or a failed step, leaves the target unchanged
// and no temporary file, and is reported as an error. Errors name `target`, never the temporary file.
Status write_file_atomic(const fs::path& target, std::string_view bytes, fs::perms mode = fs::perms(0644),
                         SyncStep sync = sync_to_disk);

// A look at a whole temporary file under its temporary name (a program may be started from it).
using TemporaryUse = std::function<Status(const fs::path& temporary)>;

// write_file_atomic(), but a target without write permission is replaced too, as a rename replaces it: for
// a file whose content is never edited in place (a program). `mode` is the new file's exactly,
// whatever the umask. A `check` runs on the written and synced file before the rename; its error
// is given back as it is, and the target stays as it was.
Status replace_file_atomic(const fs::path& target, std::string_view bytes, fs::perms mode,
                           SyncStep sync = sync_to_disk, const TemporaryUse& check = {});

// Writes `bytes` with `mode` to a temporary sibling of `beside`, hands it to `use` and removes
// it again, whatever `use` gives. Errors: the writing's, naming `beside`; `use`'s own error.
Status with_temporary_file(const fs::path& beside, std::string_view bytes, fs::perms mode, const TemporaryUse& use);

// write_file_atomic() for a file the player owns: an existing target keeps its permission bits
// (0600 stays 0600), a new one gets `new_file_mode` less the umask.
Status replace_file_keeping_mode(const fs::path& target, std::string_view bytes,
                                 fs::perms new_file_mode = fs::perms(0644));

// Puts the file `from` at the new name `to`, never replacing what is there; 0 or the system's
// error number (EEXIST where `to` exists). The real steps are a hard link and a rename that
// refuses to replace; tests pass ones that fail as file systems without them do.
using PlaceStep = int (*)(const char* from, const char* to);
int hard_link(const char* from, const char* to);
int rename_no_replace(const char* from, const char* to);

// Renames `from` (a file, a folder or a link) to `to` only where nothing is at `to`; 0 or the
// system's error number (EEXIST where `to` exists). Where the file system knows no rename that
// refuses to replace (`rename` answers EINVAL, EOPNOTSUPP or ENOSYS), `to` is looked at first,
// so a rename by another process in between could still be replaced there.
int rename_if_free(const char* from, const char* to, PlaceStep rename = rename_no_replace);

// Creates `target` with `bytes` only where no file is there: written whole and synced under a
// temporary name, then linked into place, so that of two writers at once exactly one wins and
// nobody sees a part. Where the file system has no hard links (vfat, some FUSE) the temporary
// is renamed into place without replacing; where it has neither, the target is created
// exclusively and written and synced in place (a reader meanwhile may see a part of it).
// True when this call made the file; false when one was there (it is left as it is). Errors
// name `target`.
Result<bool> write_file_exclusive(const fs::path& target, std::string_view bytes, fs::perms mode = fs::perms(0644),
                                  PlaceStep link = hard_link, PlaceStep rename = rename_no_replace);

Result<std::string> read_file(const fs::path& path);
// The same, refusing a file longer than `max_bytes` without reading past that length.
Result<std::string> read_file_at_most(const fs::path& path, std::uintmax_t max_bytes);

// Puts a file's content (or a folder's entries) on the disk, so that a crash after it finds
// them whole. Errors name the path.
Status sync_file(const fs::path& path);

// Whether a file can be created in `folder`: a temporary sibling is created and removed again.
// Errors name the folder.
Status check_folder_writable(const fs::path& folder);

// Puts everything written to the file system that holds `path` on the disk (files written by
// another program included). Errors name the path.
Status sync_file_system(const fs::path& path);

// Creates the folder with every missing parent; the system's text on failure.
Status create_folders(const fs::path& folder);

// A fresh name beside `target` for a temporary file that is renamed into place later. The name
// is short whatever the target's length, and carries this process's id.
fs::path temporary_sibling(const fs::path& target);

// The process id that a temporary sibling's file name carries; nullopt for any other name.
// Also knows the longer form of earlier versions (".<target>.tmp-<pid>-<n>").
std::optional<int> temporary_sibling_owner(std::string_view file_name);

// Which temporary names a sweep takes: both forms, or only the form this launcher writes now
// (".kv.tmp-<pid>-<n>"), for folders that the game and the player write to as well, where the
// older, looser form would also match their own files.
enum class TemporaryForms { any, current };

// Removes the temporary siblings in `folder` (with `recursive`, in its subfolders too, links
// to folders not followed) whose process no longer runs: what a killed or crashed launcher
// left behind. Gives the number removed; errors are skipped.
std::size_t remove_dead_temporaries(const fs::path& folder, bool recursive,
                                    TemporaryForms forms = TemporaryForms::any);

// Takes an exclusive lock on an open file or folder without waiting; 0 or the system's error
// number. lock_now() is the real step; tests pass one that fails as some file systems do.
using LockStep = int (*)(int descriptor);
int lock_now(int descriptor);

// An advisory lock on a folder, taken across processes and held for as long as the value lives.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  ~FolderLock();
  // False when another holder had the folder locked. True also where the folder's file system
  // keeps no locks (some network file systems): nothing is held there, and the holder goes on
  // without, as it would without a second holder.
  bool held() const { return handle_ >= 0 || without_locks_; }
  // True where held() says so only because the file system keeps no locks: nothing keeps a second
  // holder out.
  bool without_locks() const { return without_locks_; }

 private:
  friend Result<FolderLock> try_lock_folder(const fs::path& folder, LockStep lock);
  FolderLock(int handle, bool without_locks) : handle_(handle), without_locks_(without_locks) {}
  int handle_ = -1;  // the open folder the lock is held on
  bool without_locks_ = false;
};

// Takes the lock on `folder` without waiting; a lock that is not held when another holder (this
// process included) has it. Errors name the folder.
Result<FolderLock> try_lock_folder(const fs::path& folder, LockStep lock = lock_now);

// The file a path names after following links in its last component; the path itself when it
// is no link (or a link that cannot be read).
fs::path followed_link(const fs::path& path);

}  // namespace kv::platform
