#pragma once
// What the archive extraction targets share: a folder to extract any bytes into, and the check
// that nothing appears anywhere but inside the destination, and only plain files and folders
// there.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"

namespace kv::fuzz {

// <scratch>/<name>-<pid>/<archive> and .../a/b/dest: two folders of room above the destination,
// so that a name climbing out of it lands where the check looks.
class ExtractSandbox {
 public:
  ExtractSandbox(const std::string& name, const std::string& archive_name)
      : root_(scratch_folder() / (name + "-" + std::to_string(::getpid()))), archive_(root_ / archive_name) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~ExtractSandbox() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& archive() const { return archive_; }
  const std::filesystem::path& destination() const { return dest_; }

  void write_archive(const std::uint8_t* data, std::size_t size) const {
    std::ofstream out(archive_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) fail("cannot write the archive");
  }

  // Checks what the extraction left, then clears it for the next input.
  void check_and_clear() const {
    const std::filesystem::path allowed_folders[] = {root_ / "a", root_ / "a" / "b", dest_};
    for (auto it = std::filesystem::recursive_directory_iterator(root_); it != std::filesystem::recursive_directory_iterator();
         ++it) {
      const std::filesystem::path& path = it->path();
      const auto status = it->symlink_status();
      if (path == archive_) continue;
      if (std::find(std::begin(allowed_folders), std::end(allowed_folders), path) != std::end(allowed_folders)) {
        check(std::filesystem::is_directory(status), "a folder on the way to the destination was replaced");
        continue;
      }
      check(inside(path, dest_), "something was written outside the destination");
      check(std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status),
            "extraction made something other than a file or a folder");
    }
    std::filesystem::remove_all(root_ / "a");
  }

 private:
  // Memory-backed where there is such a folder: every input writes and removes files.
  static std::filesystem::path scratch_folder() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
  }

  static bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
  }

  std::filesystem::path root_;
  std::filesystem::path archive_;
  std::filesystem::path dest_ = root_ / "a" / "b" / "dest";
};

}  // namespace kv::fuzz
