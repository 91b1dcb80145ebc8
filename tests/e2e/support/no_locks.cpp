// Preloaded into the launcher, this stands in for a file system that keeps no locks (as some
// network file systems answer): every flock fails with ENOLCK.
#include <cerrno>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
