/*
 * Opens an archive file once, measures its size at opening, and serves positioned reads.
 * FileRegion shares that handle and reads one fixed window of it forward as a stream.
 */
#include "game_files/zip_file.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kv {

namespace {

Error system_error_text(int code) { return make_error(std::generic_category().message(code)); }

}  // namespace

Result<std::shared_ptr<RandomAccessFile>> RandomAccessFile::open(const std::filesystem::path& path) {
  // errno is cleared first so that an fopen failure that leaves no code is reported as EIO.
  errno = 0;
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return system_error_text(errno != 0 ? errno : EIO);
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return system_error_text(errno);
  long end = std::ftell(file.get());
  if (end < 0) return system_error_text(errno);
  return std::shared_ptr<RandomAccessFile>(new RandomAccessFile(std::move(file), static_cast<std::uint64_t>(end)));
}

Result<std::size_t> RandomAccessFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  // An offset at or past the measured size, or an empty buffer, reads 0 bytes without seeking.
  if (offset >= size_ || out.empty()) return std::size_t{0};
  if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) return system_error_text(errno);
  std::size_t filled = 0;
  while (filled < out.size()) {
    errno = 0;
    std::size_t got = std::fread(out.data() + filled, 1, out.size() - filled, file_.get());
    filled += got;
    if (got > 0) continue;
    // fread returning 0 with no error flag is the end of the file. An error flag is cleared and
    // EINTR is retried; any other code fails the read.
    if (!std::ferror(file_.get())) break;  // end of file
    int code = errno;
    std::clearerr(file_.get());
    if (code != EINTR) return system_error_text(code != 0 ? code : EIO);
  }
  return filled;
}

Result<std::size_t> FileRegion::read(std::span<std::uint8_t> out) {
  // The request is clamped to what is left of the region. Past the end, reads return 0, but a file
  // that runs out inside the region is an error, because the region promised its length.
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
  if (wanted == 0) return std::size_t{0};
  auto got = file_->read_at(position_, out.first(wanted));
  if (!got) return got.error();
  if (*got == 0) return make_error("unexpected end of file");
  position_ += *got;
  remaining_ -= *got;
  return *got;
}

}  // namespace kv
