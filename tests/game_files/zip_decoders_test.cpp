#include "game_files/zip_decoders.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.hpp"
#include "support/zip_writer.hpp"

namespace kv {
namespace {

using test::le;

// Lets the address space grow by `room` bytes only, runs `body` and ends with 0 when it held.
template <class Body>
[[noreturn]] void run_within_memory(std::size_t room, Body body) {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + room;
  const rlimit cap{limit, limit};
  ::setrlimit(RLIMIT_AS, &cap);
  std::_Exit(body() ? 0 : 1);
}

// Runs `body` in a child process with little room to grow, so that a decoder reserving gigabytes
// fails there instead of being let through by overcommit.
template <class Body>
void expect_within_memory(std::size_t room, Body body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_within_memory(room, body), ::testing::ExitedWithCode(0), "");
}

// A ZIP LZMA entry of about a hundred bytes whose header asks for a dictionary of 4 GiB.
std::string lzma_entry_asking_4_gib(const std::string& content) {
  std::string compressed = test::lzma_zip_compress(content, true);
  compressed.replace(5, 4, le(0xFFFFFFFFu, 4));
  return compressed;
}

TEST(ZipDecoders, LzmaDictionaryIsNeverBiggerThanTheEntry) {
  const std::string content = test::sample_text(300, 7);
  const std::string compressed = lzma_entry_asking_4_gib(content);
  ASSERT_LT(compressed.size(), 128u);
  test::TempDir dir;
  const auto archive = dir / "big-dictionary.zip";
  test::ZipWriter()
      .add({.name = "a.txt", .data = content, .method = kZipLzma, .flags = 0x0002, .compressed = compressed})
      .write(archive);
  expect_within_memory(std::size_t(512) << 20, [&] {
    auto decoded = test::read_zip_entry(archive, "a.txt");
    if (!decoded) std::fprintf(stderr, "%s\n", decoded.message().c_str());
    return decoded && *decoded == content;
  });
}

// The XZ stream of `content` with its block header rewritten to ask for a 4 GiB dictionary.
std::string xz_asking_4_gib(const std::string& content) {
  std::string xz = test::xz_compress(content);
  constexpr std::size_t kBlock = 12;  // after the stream header
  const std::size_t header_size = (static_cast<std::uint8_t>(xz[kBlock]) + 1) * 4;
  const std::size_t filter = xz.find("\x21\x01", kBlock + 2);  // LZMA2, one byte of properties
  EXPECT_LT(filter, kBlock + header_size);
  xz[filter + 2] = 40;  // the largest dictionary the byte can name
  xz.replace(kBlock + header_size - 4, 4, le(test::crc32_of(xz.substr(kBlock, header_size - 4)), 4));
  return xz;
}

TEST(ZipDecoders, XzStreamsNeedingMoreThanTheMemoryLimitAreRefused) {
  const std::string content = test::sample_text(300, 9);
  test::TempDir dir;
  const auto archive = dir / "big-dictionary.zip";
  test::ZipWriter()
      .add({.name = "fine.txt", .data = content, .method = kZipXz})
      .add({.name = "a.txt", .data = content, .method = kZipXz, .compressed = xz_asking_4_gib(content)})
      .write(archive);
  const auto fine = test::read_zip_entry(archive, "fine.txt");
  ASSERT_TRUE(fine.ok()) << fine.message();
  EXPECT_EQ(*fine, content);
  const auto refused = test::read_zip_entry(archive, "a.txt");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "memory usage limit reached");
}

}  // namespace
}  // namespace kv
