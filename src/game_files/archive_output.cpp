#include "game_files/archive_output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "common/safe_path.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

Error system_error_text(int code) { return make_error(std::generic_category().message(code != 0 ? code : EIO)); }

}  // namespace

Status copy_to_file(ByteSource& source, const fs::path& target) {
  errno = 0;
  std::FILE* raw = std::fopen(target.c_str(), "wb");
  if (!raw) return system_error_text(errno);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(raw, &std::fclose);
  std::array<std::uint8_t, 8192> buffer{};
  while (true) {
    auto got = source.read(buffer);
    if (!got) return got.error();
    if (*got == 0) break;
    std::size_t written = 0;
    while (written < *got) {
      errno = 0;
      std::size_t count = std::fwrite(buffer.data() + written, 1, *got - written, file.get());
      written += count;
      if (count > 0) continue;
      int code = errno;
      std::clearerr(file.get());
      if (code == EINTR) continue;
      if (code == 0) return make_error("failed to write whole buffer");
      return system_error_text(code);
    }
  }
  // Buffered bytes reach the disk only here; a failing close is a failed write.
  errno = 0;
  if (std::fclose(file.release()) != 0) return system_error_text(errno);
  return {};
}

std::optional<fs::path> entry_target(const fs::path& destination, std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  std::string cleaned;
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!cleaned.empty()) cleaned += '/';
      cleaned += part;
    }
    start = end + 1;
  }
  return safe_join(destination, cleaned);
}

}  // namespace kv
