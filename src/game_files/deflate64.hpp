#pragma once
// Inflater for Deflate64 ("enhanced deflate", ZIP method 9): DEFLATE with a 64 KiB window,
// length code 285 meaning 3 plus 16 extra bits, and distance codes 30 and 31 (14 extra bits).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/result.hpp"
#include "game_files/byte_source.hpp"

namespace kv {

class Deflate64Decoder : public ByteSource {
 public:
  // Reads compressed bytes from `input`, which must outlive the decoder.
  explicit Deflate64Decoder(ByteSource& input);

  // Decoded bytes; 0 once the final block has ended. Errors: "invalid deflate64" for corrupt
  // data, "incomplete deflate64 stream" when the input ends first.
  Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  // A canonical Huffman code looked up by the next `bits` input bits (first bit lowest).
  struct HuffmanTable {
    int bits = 0;
    std::vector<std::uint16_t> entries;  // symbol << 4 | code length; 0 where no code matches
    // False for an over-subscribed set of lengths.
    bool build(std::span<const std::uint8_t> lengths);
  };

  enum class Phase { BlockHeader, Stored, Compressed, End };

  // Bit input, first bit lowest. Past the end of the input the bits read as zero and
  // `overrun_` is set once they are consumed.
  void refill();
  std::uint32_t take_bits(int count);
  bool input_ran_out() const { return overrun_; }
  Error input_error() const;

  Result<int> decode_symbol(const HuffmanTable& table);
  Status read_block_header();
  Status read_stored_header();
  Status read_dynamic_tables();
  Status read_match(int length_symbol);
  void emit(std::uint8_t byte);
  std::size_t copy_match(std::span<std::uint8_t> out);
  Status decode_into(std::span<std::uint8_t> out, std::size_t& produced);

  ByteSource& input_;
  std::array<std::uint8_t, 8192> in_buffer_{};
  std::size_t in_pos_ = 0;
  std::size_t in_len_ = 0;
  bool in_end_ = false;
  std::optional<Error> in_error_;
  std::uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
  bool overrun_ = false;

  Phase phase_ = Phase::BlockHeader;
  bool final_block_ = false;
  std::uint32_t stored_left_ = 0;
  std::uint32_t match_left_ = 0;
  std::uint32_t match_distance_ = 0;
  HuffmanTable literals_;
  HuffmanTable distances_;

  std::vector<std::uint8_t> window_;
  std::uint64_t total_out_ = 0;
  // An error met after some bytes of a read were decoded: those bytes go out first.
  std::optional<Error> deferred_error_;
};

}  // namespace kv
