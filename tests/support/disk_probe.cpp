/*
 * Tells whether a file's content still waits in memory by asking the kernel to drop its cached
 * pages and then asking mincore which pages stay resident, since pages not yet written out cannot
 * be dropped. disk_probe_works first proves the method on a folder by comparing a synced file with
 * an unsynced one, and removes both afterwards.
 */
#include "support/disk_probe.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace kv::test {

namespace fs = std::filesystem;

bool waits_for_disk(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool waiting = false;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);  // drops the pages that are on the disk
    void* map = ::mmap(nullptr, st.st_size, PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      const long page = ::sysconf(_SC_PAGESIZE);
      // One byte per page, rounded up: 256 KiB with 4096-byte pages gives 64 entries.
      std::vector<unsigned char> resident((st.st_size + page - 1) / page);
      if (::mincore(map, st.st_size, resident.data()) == 0) {
        // The lowest bit of each byte marks a resident page; one such page is enough.
        for (unsigned char flags : resident) waiting = waiting || (flags & 1) != 0;
      }
      ::munmap(map, st.st_size);
    }
  }
  ::close(fd);
  return waiting;
}

bool disk_probe_works(const fs::path& folder) {
  const std::string content(256 * 1024, 'x');
  const fs::path synced = folder / "probe-synced";
  const fs::path unsynced = folder / "probe-unsynced";
  write_text(synced, content);
  write_text(unsynced, content);
  const int fd = ::open(synced.c_str(), O_RDONLY | O_CLOEXEC);
  const bool flushed = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  // Both halves are needed: on tmpfs the synced file also stays resident, so the probe reports
  // false there.
  const bool works = flushed && !waits_for_disk(synced) && waits_for_disk(unsynced);
  std::error_code ignored;
  fs::remove(synced, ignored);
  fs::remove(unsynced, ignored);
  return works;
}

}  // namespace kv::test
