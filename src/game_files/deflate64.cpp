/*
 * Decodes a Deflate64 stream pulled from a ByteSource and hands out the decompressed bytes through
 * read(). Input bytes are gathered into a 64-bit buffer and consumed from its low end; Huffman
 * codes are looked up in flat tables indexed by the next bits. decode_into drives a state machine
 * of block header, stored and compressed phases, and every output byte also goes into a 64 KiB
 * ring window that back-references copy from. A match longer than the caller's buffer is finished
 * on the next read, and a failure after some output is held back until the next call.
 */
#include "game_files/deflate64.hpp"

#include <algorithm>

namespace kv {

namespace {

// Deflate64 reaches back up to 64 KiB; a power of two, so positions wrap with a mask.
constexpr std::size_t kWindowSize = std::size_t{1} << 16;
constexpr std::size_t kWindowMask = kWindowSize - 1;
constexpr int kMaxCodeBits = 15;
constexpr int kEndOfBlock = 256;
constexpr int kMaxLiteralCodes = 286;
constexpr int kMaxDistanceCodes = 32;

constexpr const char* kCorrupt = "invalid deflate64";
constexpr const char* kIncomplete = "incomplete deflate64 stream";

// Length symbols 257..285; Deflate64 gives 285 a base of 3 and 16 extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                       15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distance symbols 0..31; 30 and 31 reach back to 64 KiB.
constexpr std::array<std::uint32_t, 32> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,    49,    65,    97,    129,   193,
    257,  385,  513,  769,  1025, 1537,  2049,  3073,  4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which the 19 lengths of the code-length code appear in a dynamic block header.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Huffman codes are sent most significant bit first but the bit buffer is read from its low end,
// so each code is flipped before it indexes the table: code 0b110 of length 3 becomes 0b011.
std::uint32_t reverse_bits(std::uint32_t code, int length) {
  std::uint32_t reversed = 0;
  for (int i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

}  // namespace

bool Deflate64Decoder::HuffmanTable::build(std::span<const std::uint8_t> lengths) {
  std::array<int, kMaxCodeBits + 1> count{};
  for (std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  int left = 1;
  for (int length = 1; length <= kMaxCodeBits; ++length) {
    // Doubles the free code space at each length and subtracts the codes used there; a negative
    // remainder means more codes than the lengths allow, and the table is refused.
    left = (left << 1) - count[length];
    if (left < 0) return false;
  }
  bits = 0;
  for (int length = 1; length <= kMaxCodeBits; ++length)
    if (count[length] > 0) bits = length;
  entries.assign(std::size_t{1} << bits, 0);
  std::array<std::uint32_t, kMaxCodeBits + 2> next_code{};
  for (int length = 1; length <= kMaxCodeBits; ++length)
    next_code[length + 1] = (next_code[length] + count[length]) << 1;
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    int length = lengths[symbol];
    if (length == 0) continue;
    std::uint32_t code = reverse_bits(next_code[length]++, length);
    // An entry packs the symbol above four bits of code length; symbols up to 287 still fit in 16
    // bits.
    auto entry = static_cast<std::uint16_t>(symbol << 4 | length);
    // A code shorter than the table fills every slot whose low bits equal it: length 2 in a 3-bit
    // table, reversed code 1, fills slots 1 and 5.
    for (std::size_t i = code; i < entries.size(); i += std::size_t{1} << length) entries[i] = entry;
  }
  return true;
}

Deflate64Decoder::Deflate64Decoder(ByteSource& input) : input_(input), window_(kWindowSize) {}

void Deflate64Decoder::refill() {
  // Tops up to at least 57 bits; at 56 or fewer a whole byte still fits in 64 bits.
  while (bit_count_ <= 56) {
    if (in_pos_ == in_len_) {
      if (in_end_) return;
      auto got = input_.read(in_buffer_);
      in_pos_ = 0;
      in_len_ = got ? *got : 0;
      // A read error is remembered and treated like the end of the input; input_error() reports it
      // later.
      if (!got) in_error_ = got.error();
      if (in_len_ == 0) {
        in_end_ = true;
        return;
      }
    }
    bit_buffer_ |= std::uint64_t{in_buffer_[in_pos_++]} << bit_count_;
    bit_count_ += 8;
  }
}

std::uint32_t Deflate64Decoder::take_bits(int count) {
  if (count == 0) return 0;
  if (bit_count_ < count) refill();
  // Too few bits left: instead of failing here it returns 0 and sets overrun_, so callers read
  // several fields and then check input_ran_out() once.
  if (bit_count_ < count) {
    overrun_ = true;
    bit_buffer_ = 0;
    bit_count_ = 0;
    return 0;
  }
  auto value = static_cast<std::uint32_t>(bit_buffer_ & ((std::uint64_t{1} << count) - 1));
  bit_buffer_ >>= count;
  bit_count_ -= count;
  return value;
}

Error Deflate64Decoder::input_error() const { return in_error_ ? *in_error_ : make_error(kIncomplete); }

Result<int> Deflate64Decoder::decode_symbol(const HuffmanTable& table) {
  if (bit_count_ < table.bits) refill();
  // With no codes at all the table has no bits, and entry 0 with length 0 is refused below.
  std::uint16_t entry = table.bits == 0 ? 0 : table.entries[bit_buffer_ & (table.entries.size() - 1)];
  int length = entry & 0xF;
  if (length == 0 || length > bit_count_) {
    // Past the end of the input the missing bits read as zero; that is a short stream, not a bad code.
    if (bit_count_ < table.bits && in_end_) return input_error();
    return make_error(kCorrupt);
  }
  bit_buffer_ >>= length;
  bit_count_ -= length;
  return entry >> 4;
}

Status Deflate64Decoder::read_block_header() {
  final_block_ = take_bits(1) == 1;
  std::uint32_t type = take_bits(2);
  if (input_ran_out()) return input_error();
  switch (type) {
    case 0:
      return read_stored_header();
    case 1: {
      // Fixed codes: literal lengths 8, 9, 7 and 8 over 0-143, 144-255, 256-279 and 280-287, and
      // all 32 distance codes of length 5.
      std::array<std::uint8_t, 288 + kMaxDistanceCodes> lengths{};
      std::fill(lengths.begin(), lengths.begin() + 144, 8);
      std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
      std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
      std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
      std::fill(lengths.begin() + 288, lengths.end(), 5);
      literals_.build(std::span(lengths).first(288));
      distances_.build(std::span(lengths).subspan(288));
      phase_ = Phase::Compressed;
      return {};
    }
    case 2:
      return read_dynamic_tables();
    default:
      return make_error(kCorrupt);
  }
}

Status Deflate64Decoder::read_stored_header() {
  // Skips to the next byte boundary: bits are loaded a whole byte at a time, so bit_count_ % 8 are
  // the rest of the byte in use.
  take_bits(bit_count_ % 8);
  std::uint32_t length = take_bits(16);
  std::uint32_t complement = take_bits(16);
  if (input_ran_out()) return input_error();
  // The length must be followed by its ones' complement: 5 (0x0005) by 0xFFFA.
  if ((length ^ 0xFFFF) != complement) return make_error(kCorrupt);
  stored_left_ = length;
  phase_ = Phase::Stored;
  return {};
}

Status Deflate64Decoder::read_dynamic_tables() {
  // Header counts are stored minus their minimum: 5 bits + 257 literal codes, 5 bits + 1 distance
  // codes, 4 bits + 4 code-length codes.
  int literal_count = static_cast<int>(take_bits(5)) + 257;
  int distance_count = static_cast<int>(take_bits(5)) + 1;
  int code_length_count = static_cast<int>(take_bits(4)) + 4;
  if (input_ran_out()) return input_error();
  if (literal_count > kMaxLiteralCodes) return make_error(kCorrupt);

  std::array<std::uint8_t, 19> code_length_lengths{};
  for (int i = 0; i < code_length_count; ++i) code_length_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(take_bits(3));
  if (input_ran_out()) return input_error();
  HuffmanTable code_lengths;
  if (!code_lengths.build(code_length_lengths)) return make_error(kCorrupt);

  std::array<std::uint8_t, kMaxLiteralCodes + kMaxDistanceCodes> lengths{};
  int total = literal_count + distance_count;
  int filled = 0;
  while (filled < total) {
    auto symbol = decode_symbol(code_lengths);
    if (!symbol) return symbol.error();
    if (*symbol < 16) {
      lengths[filled++] = static_cast<std::uint8_t>(*symbol);
      continue;
    }
    std::uint8_t value = 0;
    int repeat = 0;
    if (*symbol == 16) {
      // Symbol 16 repeats the previous length 3-6 times and needs one before it; 17 gives 3-10
      // zeros and 18 gives 11-138 zeros.
      if (filled == 0) return make_error(kCorrupt);
      value = lengths[filled - 1];
      repeat = 3 + static_cast<int>(take_bits(2));
    } else if (*symbol == 17) {
      repeat = 3 + static_cast<int>(take_bits(3));
    } else {
      repeat = 11 + static_cast<int>(take_bits(7));
    }
    if (input_ran_out()) return input_error();
    // A run may not go past the declared total of literal and distance lengths.
    if (filled + repeat > total) return make_error(kCorrupt);
    std::fill_n(lengths.begin() + filled, repeat, value);
    filled += repeat;
  }
  // A block without an end-of-block code could never finish, so it is refused.
  if (lengths[kEndOfBlock] == 0) return make_error(kCorrupt);
  auto all = std::span(lengths);
  if (!literals_.build(all.first(literal_count))) return make_error(kCorrupt);
  if (!distances_.build(all.subspan(literal_count, distance_count))) return make_error(kCorrupt);
  phase_ = Phase::Compressed;
  return {};
}

Status Deflate64Decoder::read_match(int length_symbol) {
  int length_index = length_symbol - 257;
  if (length_index >= static_cast<int>(kLengthBase.size())) return make_error(kCorrupt);
  std::uint32_t length = kLengthBase[length_index] + take_bits(kLengthExtra[length_index]);
  auto distance_symbol = decode_symbol(distances_);
  if (!distance_symbol) return distance_symbol.error();
  std::uint32_t distance = kDistanceBase[*distance_symbol] + take_bits(kDistanceExtra[*distance_symbol]);
  if (input_ran_out()) return input_error();
  // A distance may not reach before the first byte ever written.
  if (distance > total_out_) return make_error(kCorrupt);
  match_left_ = length;
  match_distance_ = distance;
  return {};
}

void Deflate64Decoder::emit(std::uint8_t byte) {
  window_[total_out_ & kWindowMask] = byte;
  ++total_out_;
}

std::size_t Deflate64Decoder::copy_match(std::span<std::uint8_t> out) {
  // Copies only what fits; the rest stays in match_left_ for the next call. Byte by byte, so a
  // distance shorter than the length repeats bytes just written: distance 1 and length 4 after "a"
  // add "aaaa".
  std::size_t count = std::min<std::size_t>(match_left_, out.size());
  for (std::size_t i = 0; i < count; ++i) {
    // Read before writing: at the full 64 KiB distance both are the same slot.
    std::uint8_t byte = window_[(total_out_ - match_distance_) & kWindowMask];
    emit(byte);
    out[i] = byte;
  }
  match_left_ -= static_cast<std::uint32_t>(count);
  return count;
}

Status Deflate64Decoder::decode_into(std::span<std::uint8_t> out, std::size_t& produced) {
  while (produced < out.size()) {
    if (match_left_ > 0) {
      produced += copy_match(out.subspan(produced));
      continue;
    }
    switch (phase_) {
      case Phase::End:
        return {};
      case Phase::BlockHeader:
        // After the final block's end the stream is over, and later reads return 0.
        if (final_block_) {
          phase_ = Phase::End;
          break;
        }
        KV_TRY(read_block_header());
        break;
      case Phase::Stored: {
        if (stored_left_ == 0) {
          phase_ = Phase::BlockHeader;
          break;
        }
        auto byte = static_cast<std::uint8_t>(take_bits(8));
        if (input_ran_out()) return input_error();
        emit(byte);
        out[produced++] = byte;
        --stored_left_;
        break;
      }
      case Phase::Compressed: {
        auto symbol = decode_symbol(literals_);
        if (!symbol) return symbol.error();
        if (*symbol < kEndOfBlock) {
          emit(static_cast<std::uint8_t>(*symbol));
          out[produced++] = static_cast<std::uint8_t>(*symbol);
        } else if (*symbol == kEndOfBlock) {
          phase_ = Phase::BlockHeader;
        } else {
          KV_TRY(read_match(*symbol));
        }
        break;
      }
    }
  }
  return {};
}

Result<std::size_t> Deflate64Decoder::read(std::span<std::uint8_t> out) {
  if (deferred_error_) return *deferred_error_;
  std::size_t produced = 0;
  Status status = decode_into(out, produced);
  if (!status) {
    if (produced == 0) return status.error();
    // Hand out what was decoded before the fault; the fault comes with the next read.
    deferred_error_ = status.error();
  }
  return produced;
}

}  // namespace kv
