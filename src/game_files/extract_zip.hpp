#pragma once
#include <cstdint>
#include <filesystem>

#include "common/result.hpp"
#include "game_files/archive_output.hpp"

namespace kv {

// Unpacks every file entry of the ZIP archive into `destination` (made with its parents when
// missing), overwriting files of the same name; a link standing in the way is replaced, never
// written through. Folder entries write nothing, and an entry whose name would leave the
// destination is skipped. The first failure ends the extraction with its text; what was written
// before it stays, except when the archive unpacks to more than `limit` bytes: then all of it
// goes.
Status extract_zip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                   std::uint64_t limit = kUnpackLimit);

}  // namespace kv
