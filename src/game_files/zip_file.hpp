#pragma once
// The archive file read at given offsets, and one bounded region of it as a stream.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

#include "common/result.hpp"
#include "game_files/byte_source.hpp"

namespace kv {

class RandomAccessFile {
 public:
  // Fails with the system's error text.
  static Result<std::shared_ptr<RandomAccessFile>> open(const std::filesystem::path& path);

  std::uint64_t size() const { return size_; }
  // Reads up to out.size() bytes at `offset`; fewer only at the end of the file.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  RandomAccessFile(std::unique_ptr<std::FILE, Closer> file, std::uint64_t size)
      : file_(std::move(file)), size_(size) {}

  std::unique_ptr<std::FILE, Closer> file_;
  std::uint64_t size_;
};

// Bytes [offset, offset + length) of the file and not one more: an entry's compressed data.
class FileRegion : public ByteSource {
 public:
  FileRegion(std::shared_ptr<RandomAccessFile> file, std::uint64_t offset, std::uint64_t length)
      : file_(std::move(file)), position_(offset), remaining_(length) {}

  Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  std::shared_ptr<RandomAccessFile> file_;
  std::uint64_t position_;
  std::uint64_t remaining_;
};

}  // namespace kv
