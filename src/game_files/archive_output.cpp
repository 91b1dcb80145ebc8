/*
 * Carries the bytes of archive entries to plain files below one destination while keeping one byte
 * budget for the whole archive. Every write reads through a BoundedSource that draws from the
 * ArchiveOutput's own room_ by reference, so all entries, copies included, spend the same budget.
 * Each file and folder is recorded as it is made, so that when the budget runs out discard()
 * removes what this extraction produced and leaves what was there before.
 */
#include "game_files/archive_output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include "common/safe_path.hpp"
#include "platform/files.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A zero errno becomes EIO, so a failure with no recorded cause still gets an error text instead
// of the text for success.
Error system_error_text(int code) { return make_error(std::generic_category().message(code != 0 ? code : EIO)); }

// Passes the bytes of `inner` on while the archive has room for them.
class BoundedSource final : public ByteSource {
 public:
  BoundedSource(ByteSource& inner, std::uint64_t& room, std::uint64_t limit)
      : inner_(inner), room_(room), limit_(limit) {}

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    auto got = inner_.read(out);
    if (!got) return got;
    // A read that would pass the budget is refused whole and room_ stays as it was; the flag tells
    // write() to discard everything.
    if (*got > room_) {
      exceeded_ = true;
      return make_error(unpack_limit_text(limit_));
    }
    room_ -= *got;
    return got;
  }

  bool exceeded() const { return exceeded_; }

 private:
  ByteSource& inner_;
  std::uint64_t& room_;
  std::uint64_t limit_;
  bool exceeded_ = false;
};

// A file already written, read again for a copy.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    errno = 0;
    std::size_t got = std::fread(out.data(), 1, out.size(), file_);
    if (got == 0 && std::ferror(file_)) return system_error_text(errno);
    return got;
  }

 private:
  std::FILE* file_;
};

Status copy_to_file(ByteSource& source, const fs::path& target) {
  errno = 0;
  std::FILE* raw = std::fopen(target.c_str(), "wb");
  if (!raw) return system_error_text(errno);
  FilePtr file(raw, &std::fclose);
  std::array<std::uint8_t, 8192> buffer{};
  while (true) {
    auto got = source.read(buffer);
    if (!got) return got.error();
    if (*got == 0) break;
    std::size_t written = 0;
    while (written < *got) {
      errno = 0;
      std::size_t count = std::fwrite(buffer.data() + written, 1, *got - written, file.get());
      written += count;
      // A partial write continues from where it stopped; an interrupted one is retried after the
      // stream's error flag is cleared.
      if (count > 0) continue;
      int code = errno;
      std::clearerr(file.get());
      if (code == EINTR) continue;
      if (code == 0) return make_error("failed to write whole buffer");
      return system_error_text(code);
    }
  }
  // Buffered bytes reach the disk only here; a failing close is a failed write.
  errno = 0;
  // release() hands the handle to fclose here so the unique_ptr does not close it a second time.
  if (std::fclose(file.release()) != 0) return system_error_text(errno);
  return {};
}

bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

}  // namespace

std::string unpack_limit_text(std::uint64_t limit) {
  static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB"};
  std::size_t unit = 0;
  std::uint64_t size = limit;
  // Moves to a larger unit only while the size divides evenly: 4 << 30 becomes "4 GiB", while 1536
  // stays "1536 bytes".
  while (unit + 1 < std::size(kUnits) && size >= 1024 && size % 1024 == 0) {
    size /= 1024;
    ++unit;
  }
  return "the archive unpacks to more than " + std::to_string(size) + " " + kUnits[unit];
}

std::optional<fs::path> entry_target(const fs::path& destination, std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  std::string cleaned;
  // Splits on both separators and drops empty and "." parts, so "./lib//a.dll" becomes
  // "lib/a.dll"; safe_join then decides whether the rest may go below the destination.
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!cleaned.empty()) cleaned += '/';
      cleaned += part;
    }
    start = end + 1;
  }
  return safe_join(destination, cleaned);
}

ArchiveOutput::ArchiveOutput(fs::path destination, std::uint64_t limit)
    : destination_(std::move(destination)), room_(limit), limit_(limit) {}

Status ArchiveOutput::create_destination() {
  std::error_code ec;
  // Recorded before creating, so discard() removes the destination only when this extraction made
  // it.
  made_destination_ = !fs::exists(fs::symlink_status(destination_, ec));
  return platform::create_folders(destination_);
}

// Folder by folder below the destination, so that a link standing in the way is replaced by a
// folder instead of leading the files somewhere else.
Status ArchiveOutput::make_folders(const fs::path& folder) {
  fs::path current = destination_;
  for (const fs::path& part : folder.lexically_relative(destination_)) {
    if (part == ".") continue;
    current /= part;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(current, ec);
    if (fs::is_directory(status)) continue;
    // A link is removed first so create_directory makes a real folder in its place; each folder
    // made here is recorded, parents before children, for discard().
    if (fs::is_symlink(status)) fs::remove(current, ec);
    if (fs::create_directory(current, ec)) {
      folders_.push_back(current);
    } else if (ec) {
      return make_error(ec.message());
    }
  }
  return {};
}

Status ArchiveOutput::write(ByteSource& source, const fs::path& target) {
  KV_TRY(make_folders(target.parent_path()));
  std::error_code ec;
  if (is_link(target)) fs::remove(target, ec);
  // Recorded before copying, so a file cut short by the limit or by an error is still removed by
  // discard().
  files_.insert(target);
  BoundedSource bounded(source, room_, limit_);
  Status copied = copy_to_file(bounded, target);
  // Only a passed limit discards; an ordinary read or write error leaves the files in place.
  if (bounded.exceeded()) {
    exceeded_ = true;
    discard();
  }
  return copied;
}

Status ArchiveOutput::admit(std::uint64_t declared) {
  if (declared <= room_) return {};
  exceeded_ = true;
  discard();
  return make_error(unpack_limit_text(limit_));
}

Status ArchiveOutput::copy(const fs::path& written, const fs::path& target) {
  errno = 0;
  std::FILE* raw = std::fopen(written.c_str(), "rb");
  if (!raw) return system_error_text(errno);
  FilePtr file(raw, &std::fclose);
  // The copy is read back through write(), so its bytes are counted against the same budget as the
  // entry itself.
  FileSource source(file.get());
  return write(source, target);
}

void ArchiveOutput::discard() {
  std::error_code ignored;
  for (const fs::path& file : files_) fs::remove(file, ignored);
  files_.clear();
  // Innermost first; a folder that holds something from before stays.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) fs::remove(*it, ignored);
  folders_.clear();
  // Removed last, after its contents; a failure to remove it is ignored like the others.
  if (made_destination_) fs::remove(destination_, ignored);
}

}  // namespace kv
