#include "game_files/extract_zip.hpp"

#include "game_files/archive_output.hpp"
#include "game_files/zip_reader.hpp"
#include "platform/files.hpp"

namespace kv {

namespace fs = std::filesystem;

Status extract_zip(const fs::path& archive_path, const fs::path& destination) {
  auto archive = ZipArchive::open(archive_path);
  if (!archive) return archive.error();
  KV_TRY(platform::create_folders(destination));

  for (std::size_t index = 0; index < archive->size(); ++index) {
    auto reader = archive->open_entry(index);
    if (!reader) return reader.error();
    const ZipEntry& entry = archive->entry(index);
    if (entry.is_directory()) continue;  // folders come into being as parents of files
    // Names that would leave the destination are skipped, not refused.
    auto target = entry_target(destination, entry.name);
    if (!target) continue;
    KV_TRY(platform::create_folders(target->parent_path()));
    KV_TRY(copy_to_file(**reader, *target));
  }
  return {};
}

}  // namespace kv
