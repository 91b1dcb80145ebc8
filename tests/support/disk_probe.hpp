#pragma once
// Tells whether a file's content has reached the disk: after the page cache is asked to drop the
// file, only pages that still wait to be written stay in memory.
#include <filesystem>

namespace kv::test {

// True when the file system of `folder` shows the difference: a file written there and synced
// leaves nothing in memory, one written without a sync does. Not so on tmpfs, which keeps every
// file in memory.
bool disk_probe_works(const std::filesystem::path& folder);

// True when some of the file's content is not yet on the disk. Starts writing it out.
bool waits_for_disk(const std::filesystem::path& file);

}  // namespace kv::test
