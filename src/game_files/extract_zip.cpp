#include "game_files/extract_zip.hpp"

#include "game_files/archive_output.hpp"
#include "game_files/zip_reader.hpp"

namespace kv {

namespace fs = std::filesystem;

Status extract_zip(const fs::path& archive_path, const fs::path& destination, std::uint64_t limit) {
  auto archive = ZipArchive::open(archive_path);
  if (!archive) return archive.error();
  ArchiveOutput output(destination, limit);
  KV_TRY(output.create_destination());

  for (std::size_t index = 0; index < archive->size(); ++index) {
    auto reader = archive->open_entry(index);
    if (!reader) return reader.error();
    const ZipEntry& entry = archive->entry(index);
    if (entry.is_directory()) continue;  // folders come into being as parents of files
    // Names that would leave the destination are skipped, not refused.
    auto target = entry_target(destination, entry.name);
    if (!target) continue;
    KV_TRY(output.write(**reader, *target));
  }
  return {};
}

}  // namespace kv
