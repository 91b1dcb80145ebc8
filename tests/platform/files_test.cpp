/*
 * Tests file helpers: names for temporary siblings that carry the owning process id, atomic and
 * exclusive writes, cleanup of temporaries left by ended processes, folder locks, a rename that
 * never replaces, and symlink following. Steps such as syncing, locking, linking and renaming can
 * be passed in as functions that return an errno value, 0 for success, so the tests act out file
 * systems that lack a feature without needing one. Errors are checked to name the target path
 * followed by the strerror text.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

#include "platform/process.hpp"
#include "support/ended_process.hpp"
#include "support/temp_dir.hpp"

namespace kv::platform {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

TEST(TemporarySibling, StaysShortAndCarriesThisProcess) {
  // A 250-character name is near the usual file-name limit, so the temporary cannot be built by
  // adding a suffix to it.
  const fs::path target = fs::path("/x") / std::string(250, 'n');
  const fs::path temp = temporary_sibling(target);
  EXPECT_EQ(temp.parent_path(), target.parent_path());
  // The temporary stays under 32 characters yet parses back to this process's id, and two calls
  // give different names.
  EXPECT_LT(temp.filename().string().size(), 32u);
  EXPECT_EQ(temporary_sibling_owner(temp.filename().string()), current_process_id());
  EXPECT_NE(temporary_sibling(target), temp);
}

TEST(TemporarySibling, OwnerIsReadFromBothFormsOnly) {
  // The owner is read only from hidden names of the form .stem.tmp-digits-digits, taking the last
  // ".tmp-"; a missing stem or counter, non-digits, or a ten-digit id give none.
  const std::pair<std::string, std::optional<int>> cases[] = {
      {".kv.tmp-123-0", 123},
      {".launcher.json.tmp-4567-12", 4567},  // the form of earlier versions
      {".a.tmp-b.tmp-89-1", 89},
      {"launcher.json.tmp-123-0", std::nullopt},  // not hidden
      {".tmp-123-0", std::nullopt},
      {".kv.tmp-123", std::nullopt},
      {".kv.tmp-12a-0", std::nullopt},
      {".kv.tmp-123-", std::nullopt},
      {".kv.tmp-1234567890-0", std::nullopt},
      {"notes.txt", std::nullopt},
  };
  for (const auto& [name, owner] : cases) EXPECT_EQ(temporary_sibling_owner(name), owner) << name;
}

TEST(WriteFileAtomic, LongNamesFitAndErrorsNameTheTarget) {
  TempDir dir;
  const fs::path long_name = dir / std::string(250, 'p');
  // The long target can be written because its temporary name is short.
  ASSERT_TRUE(write_file_atomic(long_name, "x").ok());
  EXPECT_EQ(read_text(long_name), "x");

  const fs::path unwritable = dir / "missing" / "chosen.kvstyle";
  const Status failed = write_file_atomic(unwritable, "x");
  ASSERT_FALSE(failed.ok());
  // The message names the target, not the temporary, even though the temporary is what failed to
  // open.
  EXPECT_EQ(failed.message(), unwritable.string() + ": No such file or directory");
}

// The bytes may not be on the disk: renaming them into place could leave an empty or torn file
// where a good one stood after a power loss.
TEST(WriteFileAtomic, FailedSyncLeavesTheTargetAndNoTemporary) {
  TempDir dir;
  const fs::path target = dir / "launcher.json";
  write_text(target, "previous");
  // The fourth argument replaces the sync step on the open descriptor; returning EIO makes the
  // whole write fail before the rename.
  const Status failed = write_file_atomic(target, "next", fs::perms(0644), [](int) { return EIO; });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), target.string() + ": " + std::strerror(EIO));
  EXPECT_EQ(read_text(target), "previous");
  // A single entry in the folder shows the temporary was removed after the failed sync.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  ASSERT_TRUE(write_file_atomic(target, "next", fs::perms(0644), [](int) { return 0; }).ok());
  EXPECT_EQ(read_text(target), "next");
}

TEST(RemoveDeadTemporaries, OnlyThoseOfEndedProcesses) {
  TempDir dir;
  // test::ended_process_id gives an id whose process has ended, so its temporaries count as dead.
  const std::string dead = std::to_string(test::ended_process_id());
  const std::string alive = std::to_string(current_process_id());
  fs::create_directories(dir / "game" / "versions");
  const fs::path gone[] = {dir / (".kv.tmp-" + dead + "-0"), dir / (".launcher.json.tmp-" + dead + "-3"),
                           dir / "game" / "versions" / (".kv.tmp-" + dead + "-7")};
  // Kept: this process's own temporary, an ordinary file, and a dead-looking name that is not
  // hidden.
  const fs::path kept[] = {dir / (".kv.tmp-" + alive + "-0"), dir / "launcher.json", dir / ("x.tmp-" + dead + "-0")};
  for (const auto& path : gone) write_text(path, "partial");
  for (const auto& path : kept) write_text(path, "keep");
  fs::create_directories(dir / (".kv.tmp-" + dead + "-9"));  // a folder is never taken

  // With false only the top folder is scanned: two removed, while the one under game/versions
  // stays until true recurses into subfolders.
  EXPECT_EQ(remove_dead_temporaries(dir.path(), false), 2u);
  EXPECT_TRUE(fs::exists(gone[2]));
  EXPECT_EQ(remove_dead_temporaries(dir.path(), true), 1u);
  for (const auto& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_directory(dir / (".kv.tmp-" + dead + "-9")));
  // A missing folder is not an error; it removes nothing and returns 0.
  EXPECT_EQ(remove_dead_temporaries(dir / "missing", true), 0u);
}

TEST(FolderLock, HeldByOneHolderAtATime) {
  TempDir dir;
  {
    auto first = try_lock_folder(dir.path());
    ASSERT_TRUE(first.ok()) << first.message();
    EXPECT_TRUE(first->held());
    // A second try in the same process is not an error: it succeeds with held() false.
    auto second = try_lock_folder(dir.path());
    ASSERT_TRUE(second.ok()) << second.message();
    EXPECT_FALSE(second->held());

    // Another process finds it held as well.
    const std::string command = "flock -n " + dir.path().string() + " true";
    // flock -n exits non-zero when it cannot take the lock at once, showing the lock is seen from
    // another process.
    EXPECT_NE(std::system(command.c_str()), 0);

    FolderLock moved = std::move(*first);
    EXPECT_TRUE(moved.held());
    // The moved-to object keeps holding, so a new try still finds the folder locked.
    EXPECT_FALSE(try_lock_folder(dir.path())->held());
  }
  EXPECT_TRUE(try_lock_folder(dir.path())->held());  // given back when dropped

  auto missing = try_lock_folder(dir / "missing");
  ASSERT_FALSE(missing.ok());
  // Only a folder that cannot be opened is an error, with the target path and strerror text.
  EXPECT_EQ(missing.message(), (dir / "missing").string() + ": " + std::strerror(ENOENT));
}

// Where the file system keeps no locks, nothing that needs the lock could ever run there: it goes
// on without. Another holder, or any other failure, still counts.
TEST(FolderLock, AFileSystemWithoutLocksIsGoneOnWithout) {
  TempDir dir;
  struct Case {
    LockStep lock;
    std::optional<bool> held;  // nullopt: an error
  };
  // ENOLCK, EOPNOTSUPP and ENOSYS go on as held, EWOULDBLOCK means another holder, and any other
  // errno such as EIO is an error.
  const Case cases[] = {
      {[](int) { return ENOLCK; }, true},
      {[](int) { return EOPNOTSUPP; }, true},
      {[](int) { return ENOSYS; }, true},
      {[](int) { return EWOULDBLOCK; }, false},
      {[](int) { return EIO; }, std::nullopt},
  };
  for (const auto& c : cases) {
    auto lock = try_lock_folder(dir.path(), c.lock);
    ASSERT_EQ(lock.ok(), c.held.has_value()) << (lock.ok() ? "" : lock.message());
    if (!lock.ok()) {
      EXPECT_EQ(lock.message(), dir.path().string() + ": " + std::strerror(EIO));
      continue;
    }
    EXPECT_EQ(lock->held(), *c.held);
    FolderLock moved = std::move(*lock);
    EXPECT_EQ(moved.held(), *c.held);
    // Nothing is held on the folder meanwhile.
    EXPECT_TRUE(try_lock_folder(dir.path())->held());
  }
}

// The file is created only where none is, whole, and by one writer of several, also where the
// file system has no hard links (vfat: EPERM; others: EOPNOTSUPP, ENOSYS) or no rename that
// refuses to replace either.
TEST(WriteFileExclusive, FallsBackWhereTheFileSystemLacksHardLinks) {
  // A PlaceStep takes source and destination paths and returns an errno value; these stand in for
  // file systems without hard links or no-replace rename flags.
  constexpr PlaceStep kNoLinks = [](const char*, const char*) { return EPERM; };
  constexpr PlaceStep kLinksNotSupported = [](const char*, const char*) { return EOPNOTSUPP; };
  constexpr PlaceStep kLinksNotImplemented = [](const char*, const char*) { return ENOSYS; };
  constexpr PlaceStep kNoRenameFlags = [](const char*, const char*) { return EINVAL; };
  struct Case {
    const char* name;
    PlaceStep link;
    PlaceStep rename;
  };
  const Case cases[] = {
      {"hard links", hard_link, rename_no_replace},
      {"no hard links", kNoLinks, rename_no_replace},
      {"hard links not supported", kLinksNotSupported, rename_no_replace},
      {"hard links not implemented", kLinksNotImplemented, rename_no_replace},
      {"neither", kNoLinks, kNoRenameFlags},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path target = dir / "protection.key";
    // The result is true when this call created the file and false when one already stood there.
    auto made = write_file_exclusive(target, "first", fs::perms(0600), c.link, c.rename);
    ASSERT_TRUE(made.ok()) << c.name << ": " << made.message();
    EXPECT_TRUE(*made) << c.name;
    auto again = write_file_exclusive(target, "second", fs::perms(0600), c.link, c.rename);
    ASSERT_TRUE(again.ok()) << c.name << ": " << again.message();
    EXPECT_FALSE(*again) << c.name;
    EXPECT_EQ(read_text(target), "first") << c.name;
    // The requested 0600 mode is applied on every path, and the single folder entry shows no
    // temporary is left.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0600)) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.name;
  }

  // Any other failure is an error about the target, and leaves nothing behind.
  TempDir dir;
  const fs::path target = dir / "protection.key";
  // Only the link step is replaced; EACCES is not one of the no-link errors, so it is reported
  // rather than fallen back from.
  auto refused = write_file_exclusive(target, "x", fs::perms(0600), [](const char*, const char*) { return EACCES; });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), target.string() + ": " + std::strerror(EACCES));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A rename that never replaces what stands at the new name, also where the file system knows
// no such rename.
TEST(RenameIfFree, MovesOnlyToAFreeName) {
  constexpr PlaceStep kNoRenameFlags = [](const char*, const char*) { return EINVAL; };
  // Each check runs once with the real no-replace rename and once with a step that reports the
  // flags unsupported, forcing the fallback.
  for (const PlaceStep rename : {PlaceStep{rename_no_replace}, kNoRenameFlags}) {
    TempDir dir;
    write_text(dir / "taken", "there before");
    write_text(dir / "file", "moved");
    write_text(dir / "folder" / "inside", "kept");

    // EEXIST comes back whether the source is a file or a folder, and the destination is
    // untouched.
    EXPECT_EQ(rename_if_free((dir / "file").c_str(), (dir / "taken").c_str(), rename), EEXIST);
    EXPECT_EQ(rename_if_free((dir / "folder").c_str(), (dir / "taken").c_str(), rename), EEXIST);
    EXPECT_EQ(read_text(dir / "taken"), "there before");

    // A free name gives 0, and folders move with their contents.
    EXPECT_EQ(rename_if_free((dir / "file").c_str(), (dir / "free").c_str(), rename), 0);
    EXPECT_EQ(rename_if_free((dir / "folder").c_str(), (dir / "free folder").c_str(), rename), 0);
    EXPECT_EQ(read_text(dir / "free"), "moved");
    EXPECT_EQ(read_text(dir / "free folder" / "inside"), "kept");
    EXPECT_FALSE(fs::exists(dir / "file"));
    EXPECT_FALSE(fs::exists(dir / "folder"));
  }
}

TEST(RemoveDeadTemporaries, TheCurrentFormOnlyWhereAsked) {
  TempDir dir;
  const std::string dead = std::to_string(test::ended_process_id());
  const fs::path current = dir / (".kv.tmp-" + dead + "-0");
  const fs::path older = dir / (".cache.tmp-" + dead + "-0");
  // The doubled name's last ".tmp-" belongs to the dead process, but its stem is not the current
  // form, so it is left.
  const fs::path doubled = dir / (".kv.tmp-1.tmp-" + dead + "-0");
  for (const auto& path : {current, older, doubled}) write_text(path, "partial");
  // TemporaryForms::current takes only the .kv.tmp- form; the default removes the older form and
  // the doubled name as well.
  EXPECT_EQ(remove_dead_temporaries(dir.path(), true, TemporaryForms::current), 1u);
  EXPECT_FALSE(fs::exists(current));
  EXPECT_TRUE(fs::exists(older));
  EXPECT_TRUE(fs::exists(doubled));
  EXPECT_EQ(remove_dead_temporaries(dir.path(), true), 2u);
}

TEST(FollowedLink, ResolvesChainsOfLinksInTheLastComponent) {
  TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_symlink(dir / "real" / "file.txt", dir / "abs");
  fs::create_symlink("abs", dir / "rel");
  // rel points to abs, which points into real; the chain is followed to its end even though the
  // file does not exist.
  EXPECT_EQ(followed_link(dir / "rel"), dir / "real" / "file.txt");  // dangling is fine: it is created there
  EXPECT_EQ(followed_link(dir / "plain"), dir / "plain");
  fs::create_symlink("loop", dir / "loop");
  // A link to itself returns the path unchanged instead of looping.
  EXPECT_EQ(followed_link(dir / "loop"), dir / "loop");
}

}  // namespace
}  // namespace kv::platform
