// The Deflate64 inflater alone, over any bytes. Beside the sanitizers' checks: the decoded bytes
// must not depend on how the caller slices its reads (the decoder stops and resumes mid-block).
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "game_files/deflate64.hpp"

namespace {

// An input that hands out its bytes in small, uneven pieces.
class MemorySource : public kv::ByteSource {
 public:
  MemorySource(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  kv::Result<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t count = std::min({out.size(), bytes_.size() - pos_, piece_});
    std::copy_n(bytes_.data() + pos_, count, out.data());
    pos_ += count;
    return count;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

// Output beyond this is not needed to find faults and would only slow the run down.
constexpr std::size_t kOutputCap = 256 << 10;  // four windows

struct Decoded {
  std::string bytes;
  std::string error;  // empty when the stream ended cleanly or the cap was reached
};

Decoded inflate(std::string_view input, std::size_t input_piece, std::size_t read_size) {
  MemorySource source(input, input_piece);
  kv::Deflate64Decoder decoder(source);
  Decoded out;
  std::vector<std::uint8_t> buffer(read_size);
  while (out.bytes.size() < kOutputCap) {
    auto got = decoder.read(buffer);
    if (!got) {
      out.error = got.message();
      break;
    }
    kv::fuzz::check(*got <= buffer.size(), "read reports more bytes than asked");
    if (*got == 0) break;
    out.bytes.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
  out.bytes.resize(std::min(out.bytes.size(), kOutputCap));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the second way of slicing; the rest is the compressed stream.
  const std::size_t read_size = 1 + data[0] % 61;
  const std::string_view input = kv::fuzz::as_text(data + 1, size - 1);
  const Decoded whole = inflate(input, input.size() + 1, 8192);
  const Decoded sliced = inflate(input, 1 + data[0] % 7, read_size);
  if (whole.bytes.size() < kOutputCap && sliced.bytes.size() < kOutputCap) {
    kv::fuzz::check(whole.bytes == sliced.bytes, "decoded bytes depend on the read sizes");
    kv::fuzz::check(whole.error == sliced.error, "the error depends on the read sizes");
  } else {
    const std::size_t common = std::min(whole.bytes.size(), sliced.bytes.size());
    kv::fuzz::check(whole.bytes.compare(0, common, sliced.bytes, 0, common) == 0, "decoded bytes depend on the read sizes");
  }
  return 0;
}
