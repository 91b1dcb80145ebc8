#pragma once
// Writes gzip-compressed tar archives for tests through libarchive, hostile names and links
// included.
#include <string>
#include <vector>

namespace kv::test {

class TarWriter {
 public:
  TarWriter& add_file(std::string name, std::string data, int mode = 0644);
  TarWriter& add_folder(std::string name);
  TarWriter& add_symlink(std::string name, std::string target);
  TarWriter& add_hardlink(std::string name, std::string target);

  std::string build() const;

 private:
  struct Entry {
    enum class Kind { file, folder, symlink, hardlink } kind;
    std::string name;
    std::string data;  // a file's content, or a link's target
    int mode;
  };
  std::vector<Entry> entries_;
};

}  // namespace kv::test
