#pragma once
#include <filesystem>

#include "common/result.hpp"

namespace kv {

// Unpacks every file entry of the ZIP archive into `destination` (made with its parents when
// missing), overwriting files of the same name. Folder entries write nothing, and an entry whose
// name would leave the destination is skipped. The first failure ends the extraction with its
// text; what was written before it stays.
Status extract_zip(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace kv
