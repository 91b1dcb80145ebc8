/*
 * Checks the Deflate64 decoder on bit streams assembled by hand and on a ZIP fixture whose entries
 * use method 9. BitWriter packs headers, fixed-code symbols, extra bits and stored blocks into
 * bytes. inflate64 puts those bytes behind an in-memory source and reads the decoder to its end in
 * chunks of a chosen size. The tests cover length symbol 285 with sixteen extra bits, distance
 * symbols 30 and 31, refused streams with their exact messages, and output handed out before a
 * fault.
 */
#include "game_files/deflate64.hpp"

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "game_files/zip_reader.hpp"
#include "support/zip_writer.hpp"

namespace kv {
namespace {

using test::read_all;

// Gives each read every remaining byte that fits in the buffer, and 0 once all bytes are used.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    std::size_t count = std::min(out.size(), bytes_.size() - pos_);
    std::copy_n(bytes_.data() + pos_, count, out.data());
    pos_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// Writes a DEFLATE bit stream: values first bit lowest, Huffman codes first bit highest.
class BitWriter {
 public:
  BitWriter& bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) push((value >> i) & 1);
    return *this;
  }
  BitWriter& block_header(bool final_block, int type) { return bits(final_block ? 1 : 0, 1).bits(type, 2); }
  // A symbol of the fixed literal/length code.
  BitWriter& fixed(int symbol) {
    // Follows the fixed literal/length table. For example, 'a' (97) becomes the 8-bit code 0x30 +
    // 97 = 0x91, and 285 becomes the 8-bit code 0xC0 + 5 = 0xC5.
    if (symbol < 144) return code(0x30 + symbol, 8);
    if (symbol < 256) return code(0x190 + symbol - 144, 9);
    if (symbol < 280) return code(symbol - 256, 7);
    return code(0xC0 + symbol - 280, 8);
  }
  BitWriter& fixed_distance(int symbol) { return code(symbol, 5); }
  // The padding loop after the header moves to a byte boundary, as a stored block requires.
  BitWriter& stored(bool final_block, std::string_view data) {
    block_header(final_block, 0);
    while (bit_ != 0) push(0);
    // LEN and then its one's complement NLEN. A decoder compares the two.
    bits(static_cast<std::uint32_t>(data.size()), 16).bits(static_cast<std::uint32_t>(data.size()) ^ 0xFFFF, 16);
    for (char c : data) bits(static_cast<std::uint8_t>(c), 8);
    return *this;
  }
  // A Huffman code, first bit highest.
  BitWriter& code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) push((value >> i) & 1);
    return *this;
  }
  // A partial last byte keeps zeros in its unused high bits.
  std::string finish() const { return bytes_; }

 private:
  void push(std::uint32_t bit) {
    // A new byte starts as zero when the bit position wraps to 0, so each pushed bit only has to
    // be ORed in at position bit_.
    if (bit_ == 0) bytes_ += '\0';
    bytes_.back() = static_cast<char>(bytes_.back() | bit << bit_);
    bit_ = (bit_ + 1) % 8;
  }
  std::string bytes_;
  int bit_ = 0;
};

Result<std::string> inflate64(const std::string& stream, std::size_t chunk = 8192) {
  MemorySource source(stream);
  Deflate64Decoder decoder(source);
  return read_all(decoder, chunk);
}

TEST(Deflate64, LengthCode285TakesSixteenExtraBits) {
  BitWriter stream;
  // Length symbol 285 with extra value 997 makes 997 + 3 = 1000 copies at distance 1 (distance
  // symbol 0). Together with the first 'a' that gives 1001 bytes.
  stream.block_header(true, 1).fixed('a').fixed(285).bits(997, 16).fixed_distance(0).fixed(256);
  auto out = inflate64(stream.finish());
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(*out, std::string(1001, 'a'));
}

TEST(Deflate64, DistanceCodes30And31ReachBackSixtyFourKiB) {
  std::string history = test::sample_text(66000);
  struct Match {
    int length_symbol;
    std::uint32_t length_extra;
    int length_extra_bits;
    std::uint32_t length;
    int distance_symbol;
    std::uint32_t distance_extra;
    std::uint32_t distance;
  };
  const Match matches[] = {
      {264, 0, 0, 10, 30, 5, 32774},
      {269, 1, 2, 20, 31, 100, 49253},
      {284, 31, 5, 258, 31, 16383, 65536},
  };
  BitWriter stream;
  // The history is 66000 bytes, more than one stored block's 16-bit length can hold, so it goes
  // into two blocks.
  stream.stored(false, history.substr(0, 33000)).stored(false, history.substr(33000));
  stream.block_header(true, 1);
  std::string expected = history;
  for (const Match& match : matches) {
    stream.fixed(match.length_symbol).bits(match.length_extra, match.length_extra_bits);
    stream.fixed_distance(match.distance_symbol).bits(match.distance_extra, 14);
    // Copies one byte at a time from `distance` back, the way a decoder handles copies that
    // overlap their own output.
    for (std::uint32_t i = 0; i < match.length; ++i) expected += expected[expected.size() - match.distance];
  }
  stream.fixed(256);

  // Reads of 1 and 7 bytes make the decoder stop and resume inside a match.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{8192}}) {
    auto out = inflate64(stream.finish(), chunk);
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ(*out, expected) << "read " << chunk << " bytes at a time";
  }
}

// A dynamic block whose 19 code length codes all claim one bit.
std::string oversubscribed_header() {
  BitWriter stream;
  // HLIT 0 and HDIST 0 mean 257 and 1 codes. HCLEN 15 means 15 + 4 = 19 code length codes.
  stream.block_header(true, 2).bits(0, 5).bits(0, 5).bits(15, 4);
  for (int i = 0; i < 19; ++i) stream.bits(1, 3);
  return stream.finish();
}

// A dynamic block whose literal/length code holds only "a" and "b" (one bit each) and no
// end-of-block code, followed by "ab": the block could never end.
std::string block_without_end_of_block() {
  BitWriter stream;
  stream.block_header(true, 2).bits(0, 5).bits(0, 5).bits(14, 4);
  // Code length code: 18 (runs of zeros) one bit, lengths 0 and 1 two bits; order 16, 17, 18, 0,
  // 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1.
  stream.bits(0, 3).bits(0, 3).bits(1, 3).bits(2, 3);
  // Zeros for 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2 and 14, then length 2 for symbol 1.
  for (int i = 0; i < 13; ++i) stream.bits(0, 3);
  stream.bits(2, 3);
  // Code length symbol 18 has the one-bit code 0. Its seven extra bits hold the run length less
  // 11.
  const auto zeros = [&](int count) { stream.code(0, 1).bits(count - 11, 7); };
  // Symbol 1 gets code 11, because 0 and 1 both have length 2 and take 10 and 11 in symbol order.
  const auto one = [&] { stream.code(3, 2); };
  zeros(97);  // literals 0 to 96
  one();      // 'a'
  one();      // 'b'
  zeros(138);
  // 97 + 2 + 138 + 20 = 257 literal/length lengths, which is what HLIT 0 asks for.
  zeros(20);  // up to and with 256, the end of block
  one();      // the one distance code
  // 'a' and 'b' are the two one-bit codes, 0 and 1, in symbol order.
  stream.code(0, 1).code(1, 1);
  return stream.finish();
}

TEST(Deflate64, RefusesBadStreams) {
  struct Case {
    const char* what;
    std::string stream;
    const char* error;
  };
  // The stored case writes LEN 5 and NLEN 5 where NLEN must be ~5. The distance case asks for
  // distance 2 after one byte of output. The cut-short case keeps 60 of the block's 105 bytes.
  const Case cases[] = {
      {"empty input", "", "incomplete deflate64 stream"},
      {"reserved block type", BitWriter().block_header(true, 3).finish(), "invalid deflate64"},
      {"stored length without its complement", BitWriter().block_header(true, 0).bits(0, 5).bits(5, 16).bits(5, 16).finish(),
       "invalid deflate64"},
      {"stored block cut short", BitWriter().stored(true, std::string(100, 'x')).finish().substr(0, 60),
       "incomplete deflate64 stream"},
      {"distance before the start", BitWriter().block_header(true, 1).fixed('a').fixed(257).fixed_distance(1).fixed(256).finish(),
       "invalid deflate64"},
      {"length symbol 286", BitWriter().block_header(true, 1).fixed('a').fixed(286).finish(), "invalid deflate64"},
      {"over-subscribed code length code", oversubscribed_header(), "invalid deflate64"},
      {"dynamic block without an end-of-block code", block_without_end_of_block(), "invalid deflate64"},
  };
  for (const Case& c : cases) {
    auto out = inflate64(c.stream);
    ASSERT_FALSE(out.ok()) << c.what;
    EXPECT_EQ(out.message(), c.error) << c.what;
  }
}

TEST(Deflate64, HandsOutWhatCameBeforeAFault) {
  std::string stream = BitWriter().stored(false, std::string(100, 'x')).block_header(true, 3).finish();
  MemorySource source(stream);
  Deflate64Decoder decoder(source);
  std::array<std::uint8_t, 8192> buffer{};
  // The first read returns exactly the stored block's 100 bytes. The reserved block type is
  // reported only on the next read.
  auto first = decoder.read(buffer);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, 100u);
  auto second = decoder.read(buffer);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.message(), "invalid deflate64");
}

// 7-Zip's Deflate64 of a text whose second half repeats its first from 34 KiB back.
TEST(Deflate64, Inflates7ZipOutputWithFarMatches) {
  auto archive = ZipArchive::open(test::zip_fixture("7zz_deflate64.zip"));
  ASSERT_TRUE(archive.ok()) << archive.message();
  ASSERT_EQ(archive->entry(0).method, 9);
  auto expected = test::read_zip_entry(test::zip_fixture("python_methods.zip"), "deflate/big.txt");
  ASSERT_TRUE(expected.ok()) << expected.message();
  // Text longer than 64 KiB, so the archive can hold matches that plain Deflate's 32 KiB window
  // cannot reach.
  ASSERT_GT(expected->size(), 64u * 1024);
  auto big = test::read_zip_entry(test::zip_fixture("7zz_deflate64.zip"), "big.txt");
  ASSERT_TRUE(big.ok()) << big.message();
  EXPECT_EQ(*big, *expected);
  auto small = test::read_zip_entry(test::zip_fixture("7zz_deflate64.zip"), "jre/lib/modules.txt");
  ASSERT_TRUE(small.ok()) << small.message();
  EXPECT_EQ(*small, *test::read_zip_entry(test::zip_fixture("python_methods.zip"), "stored.txt"));
}

}  // namespace
}  // namespace kv
