#include "game_files/extract_tar_gz.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "game_files/archive_output.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

using ArchivePtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

Error archive_error(struct archive* a) {
  const char* text = archive_error_string(a);
  if (text != nullptr) return make_error(text);
  return make_error(std::generic_category().message(archive_errno(a) != 0 ? archive_errno(a) : EIO));
}

// The current entry's data, bounded by the size its header declares.
class EntryData final : public ByteSource {
 public:
  EntryData(struct archive* a, la_int64_t declared) : archive_(a), declared_(declared) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    la_ssize_t got = archive_read_data(archive_, out.data(), out.size());
    if (got < 0) return archive_error(archive_);
    produced_ += got;
    if (declared_ >= 0 && produced_ > declared_) return make_error("Entry data is longer than its declared size");
    return static_cast<std::size_t>(got);
  }

 private:
  struct archive* archive_;
  la_int64_t declared_;
  la_int64_t produced_ = 0;
};

// A link to be written as a copy once every file of the archive is out.
struct PendingLink {
  fs::path target;
  std::string linked;  // the linked file's name within the archive
};

// "/"-separated parts without empty and "." parts; ".." takes one back. Nullopt when a ".."
// would climb above the archive's top or the name is absolute.
std::optional<std::string> archive_relative(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
    std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string joined;
  for (std::string_view part : parts) joined += (joined.empty() ? "" : "/") + std::string(part);
  return joined;
}

// The archive name a link entry refers to: a hard link names it from the archive's top, a
// symbolic link from the link's own folder.
std::optional<std::string> linked_name(struct archive_entry* entry, std::string_view name) {
  if (const char* hard = archive_entry_hardlink(entry)) return archive_relative(hard);
  const char* symbolic = archive_entry_symlink(entry);
  if (symbolic == nullptr || *symbolic == '/') return std::nullopt;
  std::string_view own(name);
  std::size_t slash = own.find_last_of("/\\");
  std::string folder = slash == std::string_view::npos ? "" : std::string(own.substr(0, slash + 1));
  return archive_relative(folder + symbolic);
}

void keep_execute_permission(const fs::path& file, struct archive_entry* entry) {
  if ((archive_entry_perm(entry) & 0111) == 0) return;
  std::error_code ignored;
  fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add,
                  ignored);
}

Status write_links(ArchiveOutput& output, const fs::path& destination, const std::vector<PendingLink>& links) {
  for (const PendingLink& link : links) {
    auto source = entry_target(destination, link.linked);
    // Only files of this archive are copied: never one that stood in the destination before.
    if (!source || *source == link.target || !output.wrote(*source)) continue;
    // A copy that cannot be made (a folder of the archive under the link's name) is skipped;
    // passing the bound is not.
    Status copied = output.copy(*source, link.target);
    if (!copied && output.exceeded()) return copied;
  }
  return {};
}

}  // namespace

Status extract_tar_gz(const fs::path& archive_path, const fs::path& destination, std::uint64_t limit) {
  ArchivePtr a(archive_read_new(), archive_read_free);
  if (!a) return make_error("out of memory");
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    // Like the ZIP extraction: a file that cannot be opened gives the system's text alone.
    if (archive_errno(a.get()) != 0) return make_error(std::generic_category().message(archive_errno(a.get())));
    return archive_error(a.get());
  }

  struct archive_entry* entry = nullptr;
  int status = archive_read_next_header(a.get(), &entry);
  if (status != ARCHIVE_OK && status != ARCHIVE_EOF && status != ARCHIVE_WARN) return archive_error(a.get());
  ArchiveOutput output(destination, limit);
  KV_TRY(output.create_destination());

  std::vector<PendingLink> links;
  for (; status != ARCHIVE_EOF; status = archive_read_next_header(a.get(), &entry)) {
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return archive_error(a.get());
    const char* raw_name = archive_entry_pathname(entry);
    if (raw_name == nullptr) continue;
    const std::string name = raw_name;
    auto target = entry_target(destination, name);
    if (!target) continue;  // names that would leave the destination are skipped, not refused
    const bool is_link = archive_entry_hardlink(entry) != nullptr || archive_entry_filetype(entry) == AE_IFLNK;
    if (is_link) {
      if (auto linked = linked_name(entry, name)) links.push_back({*target, *linked});
      continue;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) continue;  // folders, devices, pipes
    const la_int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    if (declared > 0) KV_TRY(output.admit(static_cast<std::uint64_t>(declared)));
    EntryData data(a.get(), declared);
    KV_TRY(output.write(data, *target));
    keep_execute_permission(*target, entry);
  }
  return write_links(output, destination, links);
}

}  // namespace kv
