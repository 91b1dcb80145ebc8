// ZIP extraction of any bytes into a temporary folder. Beside the sanitizers' checks: nothing
// may appear anywhere but inside the destination, and only plain files and folders there.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "game_files/extract_zip.hpp"

namespace fs = std::filesystem;

namespace {

// Memory-backed where there is such a folder: every input writes and removes files.
fs::path scratch_folder() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path();
}

// <scratch>/kv-zip-fuzz-<pid>/archive.zip and .../a/b/dest: two folders of room above the
// destination, so that a name climbing out of it lands where the check looks.
struct Sandbox {
  Sandbox() : root(scratch_folder() / ("kv-zip-fuzz-" + std::to_string(::getpid()))) {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  fs::path archive = root / "archive.zip";
  fs::path dest = root / "a" / "b" / "dest";
};

bool inside(const fs::path& path, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end();
}

void check_only_destination_written(const Sandbox& box) {
  const fs::path allowed_folders[] = {box.root / "a", box.root / "a" / "b", box.dest};
  for (auto it = fs::recursive_directory_iterator(box.root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    const auto status = it->symlink_status();
    if (path == box.archive) continue;
    if (std::find(std::begin(allowed_folders), std::end(allowed_folders), path) != std::end(allowed_folders)) {
      kv::fuzz::check(fs::is_directory(status), "a folder on the way to the destination was replaced");
      continue;
    }
    kv::fuzz::check(inside(path, box.dest), "something was written outside the destination");
    kv::fuzz::check(fs::is_regular_file(status) || fs::is_directory(status),
                    "extraction made something other than a file or a folder");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sandbox box;
  {
    std::ofstream out(box.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) kv::fuzz::fail("cannot write the archive");
  }
  (void)kv::extract_zip(box.archive, box.dest);
  check_only_destination_written(box);
  fs::remove_all(box.root / "a");
  return 0;
}
