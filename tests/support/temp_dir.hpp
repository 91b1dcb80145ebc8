#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kv::test {

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
// The file's inode number (links followed), 0 when it cannot be read: tells a file replaced from
// one rewritten in place.
ino_t inode_of(const std::filesystem::path& path);

}  // namespace kv::test
