#pragma once
// A pull stream of bytes: the archive's entry data and every decoder layered on it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.hpp"

namespace kv {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills the front of `out` and returns how many bytes it wrote; 0 only at the end of the
  // stream (or for an empty `out`).
  virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
};

}  // namespace kv
