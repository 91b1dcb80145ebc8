#pragma once
#include <cstdint>
#include <filesystem>

#include "common/result.hpp"
#include "game_files/archive_output.hpp"

namespace kv {

// Unpacks a gzip-compressed tar archive into `destination` (made with its parents once the
// archive's first header has been read) by the rules of the ZIP extraction: only files are
// written, as plain files that keep just their execute permission; folders come into being as
// parents of files; a link standing in the way is replaced, never written through; an entry
// whose name would leave the destination is skipped; an entry's data never passes its declared
// size. A link is written as a copy of the file it names when that file came out of the same
// archive, and skipped otherwise. The first failure ends the extraction with its text; what was
// written before it stays, except when the archive unpacks to more than `limit` bytes (an entry
// whose declared size passes what is left of it is refused before its data is read): then all
// of it goes.
Status extract_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& destination,
                      std::uint64_t limit = kUnpackLimit);

}  // namespace kv
