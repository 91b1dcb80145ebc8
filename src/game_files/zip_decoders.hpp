#pragma once
// The decoders of the ZIP entry methods, each reading an entry's compressed bytes.
#include <cstdint>
#include <memory>

#include "common/result.hpp"
#include "game_files/byte_source.hpp"

namespace kv {

enum ZipMethod : std::uint16_t {
  kZipStored = 0,
  kZipDeflate = 8,
  kZipDeflate64 = 9,
  kZipBzip2 = 12,
  kZipLzma = 14,
  kZipZstd = 93,
  kZipXz = 95,
  kZipAes = 99,
};

bool is_supported_zip_method(std::uint16_t method);

struct ZipDecoderInput {
  std::uint16_t method = kZipStored;
  // LZMA only: general-purpose bit 1, the stream ends with an end marker; without it the
  // stream ends after `uncompressed_size` bytes.
  bool lzma_end_marker = false;
  std::uint64_t uncompressed_size = 0;
};

// A decoder for a supported method over `compressed`, which must outlive it. Decoding errors
// carry the decoder's own text ("corrupt deflate stream", "incomplete deflate stream", ...).
std::unique_ptr<ByteSource> make_zip_decoder(const ZipDecoderInput& input, ByteSource& compressed);

}  // namespace kv
