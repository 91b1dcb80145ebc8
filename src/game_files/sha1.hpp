#pragma once
// SHA-1 digests written as 40 lower-case hexadecimal digits.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A digest fed piece by piece, for bodies streamed to disk.
class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  void update(std::string_view bytes);
  // The digest of everything fed so far; the object is spent afterwards.
  std::string hex_digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string sha1_hex(std::string_view bytes);

// The digest of a file's content, read in pieces; nothing when it cannot be read.
std::optional<std::string> sha1_file_hex(const std::filesystem::path& path);

}  // namespace kv
