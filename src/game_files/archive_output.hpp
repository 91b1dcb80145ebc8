#pragma once
// What the archive extractors share: where an entry's file goes, how its bytes get there, and
// how much one archive may write.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "game_files/byte_source.hpp"

namespace kv {

// The most that one archive may unpack: far above any runtime or natives archive (both stay
// under 1 GiB), far below what a few megabytes of compressed zeros can fill a disk with.
inline constexpr std::uint64_t kUnpackLimit = std::uint64_t{4} << 30;

// The error of an archive that unpacks to more than `limit` bytes.
std::string unpack_limit_text(std::uint64_t limit);

// Where an entry named `name` goes below `destination`: "/" and "\" both separate, "." and
// empty parts name nothing ("./lib/a.dll" is lib/a.dll). Absolute names, drives, ":", ".." and
// NUL give none: such an entry is skipped.
std::optional<std::filesystem::path> entry_target(const std::filesystem::path& destination, std::string_view name);

// The files of one extraction below its destination. Writes only plain files and folders there:
// a link standing where a file or folder of the archive goes is removed, never written
// through. Once the archive's bytes would pass `limit`, everything this extraction made is
// removed and the write fails with unpack_limit_text().
class ArchiveOutput {
 public:
  ArchiveOutput(std::filesystem::path destination, std::uint64_t limit);

  // Creates the destination with its parents.
  Status create_destination();

  // Writes `source` to its end as the file `target` (from entry_target() of this destination),
  // replacing what it held, after making its folders; the first read or write error ends it,
  // leaving what was written.
  Status write(ByteSource& source, const std::filesystem::path& target);

  // Refuses, as the limit is refused while writing, an entry that declares more bytes than the
  // archive may still write: it fails before anything of it is written.
  Status admit(std::uint64_t declared);

  // Writes a copy of `written`, a file that this extraction wrote, as `target`.
  Status copy(const std::filesystem::path& written, const std::filesystem::path& target);

  // True when this extraction wrote the file `target`.
  bool wrote(const std::filesystem::path& target) const { return files_.count(target) != 0; }

  // True once the archive passed the limit (and what it made is gone).
  bool exceeded() const { return exceeded_; }

 private:
  Status make_folders(const std::filesystem::path& folder);
  void discard();

  std::filesystem::path destination_;
  std::uint64_t room_;  // bytes the archive may still write
  std::uint64_t limit_;
  bool made_destination_ = false;
  bool exceeded_ = false;
  std::set<std::filesystem::path> files_;
  std::vector<std::filesystem::path> folders_;  // made here, parents first
};

}  // namespace kv
