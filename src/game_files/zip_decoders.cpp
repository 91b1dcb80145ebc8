/*
 * Turns the compressed bytes of a ZIP entry back into its data, with one decoder class for each
 * supported method. The library decoders derive from StreamDecoder, which owns the pull loop. It
 * buffers up to 8192 compressed bytes from the source, hands the unconsumed part and the caller's
 * buffer to the subclass's step, and turns the step's counts and flags into read results, end of
 * stream or errors. Subclasses only set up their library, in the constructor or in start on the
 * first read, and translate its return codes into a Step. make_zip_decoder chooses the class by
 * method number, and the source it is given must outlive the decoder.
 */
#include "game_files/zip_decoders.hpp"

#include <array>
#include <optional>
#include <span>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include "game_files/deflate64.hpp"

namespace kv {

namespace {

// Stored entries: the compressed bytes are the data, so reads go straight to the source, which is
// held by reference.
class PassThrough : public ByteSource {
 public:
  explicit PassThrough(ByteSource& input) : input_(input) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override { return input_.read(out); }

 private:
  ByteSource& input_;
};

// The pull loop shared by the library decoders: buffers compressed input, runs one decoding
// step at a time, and tells a finished stream from one whose input ran out.
class StreamDecoder : public ByteSource {
 public:
  explicit StreamDecoder(ByteSource& input) : input_(input) {}

  // A zero-length out returns 0 without touching the input, and after the end of the stream every
  // read returns 0.
  Result<std::size_t> read(std::span<std::uint8_t> out) final {
    if (deferred_error_) return *deferred_error_;
    if (finished_ || out.empty()) return std::size_t{0};
    // start runs once, on the first read, so the LZMA header and the XZ decoder setup happen
    // lazily and consume source bytes before the buffer is first filled.
    if (!started_) {
      started_ = true;
      KV_TRY(start(input_));
    }
    while (true) {
      // The buffer is refilled only once it is used up and the source has not yet ended. After the
      // end, step still runs with an empty span so the library can flush output it holds back.
      if (in_pos_ == in_len_ && !in_end_) KV_TRY(fill());
      Step step_result = step(std::span(in_buffer_).subspan(in_pos_, in_len_ - in_pos_), out);
      in_pos_ += step_result.consumed;
      if (step_result.error) {
        if (step_result.produced == 0) return *step_result.error;
        // Hand out what was decoded before the fault; the fault comes with the next read.
        deferred_error_ = step_result.error;
        return step_result.produced;
      }
      if (step_result.stream_end) finished_ = true;
      // Output is returned as soon as a step makes some. Unconsumed input stays in the buffer for
      // the next read, because in_pos_ remembers where it stopped.
      if (step_result.stream_end || step_result.produced > 0) return step_result.produced;
      // Input taken without output (headers, or the library filling its window) is not a stall, so
      // the loop steps again.
      if (step_result.consumed > 0) continue;
      // No progress: only the end of the input explains it.
      if (in_end_ && in_pos_ == in_len_ && may_end_with_input()) {
        finished_ = true;
        return std::size_t{0};
      }
      return make_error(truncated_text());
    }
  }

 protected:
  // consumed counts bytes taken from the front of in; produced counts bytes written to the front
  // of out.
  struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool stream_end = false;
    std::optional<Error> error;
  };

  // Reads what precedes the compressed stream itself.
  virtual Status start(ByteSource&) { return {}; }
  // Decodes from in into out once, reporting counts, the end of the stream, or a library error.
  virtual Step step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
  // True when the stream may end where the input ends (between Zstandard frames).
  virtual bool may_end_with_input() const { return false; }
  virtual const char* truncated_text() const = 0;

 private:
  // A zero-length read from the source marks the end of input. The buffer is replaced only when
  // fully consumed, so resetting in_pos_ loses nothing.
  Status fill() {
    auto got = input_.read(in_buffer_);
    if (!got) return got.error();
    in_pos_ = 0;
    in_len_ = *got;
    in_end_ = in_len_ == 0;
    return {};
  }

  ByteSource& input_;
  std::array<std::uint8_t, 8192> in_buffer_{};
  std::size_t in_pos_ = 0;
  std::size_t in_len_ = 0;
  bool in_end_ = false;
  bool started_ = false;
  bool finished_ = false;
  std::optional<Error> deferred_error_;
};

class DeflateDecoder : public StreamDecoder {
 public:
  // The negative window bits select raw deflate, with no zlib header or trailer, as ZIP stores it.
  // An init failure is remembered and reported as out of memory by the first step.
  explicit DeflateDecoder(ByteSource& input) : StreamDecoder(input) { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  ~DeflateDecoder() override { inflateEnd(&stream_); }

 protected:
  Step step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
    if (!ready_) return {.error = make_error("out of memory")};
    stream_.next_in = const_cast<Bytef*>(in.data());
    stream_.avail_in = static_cast<uInt>(in.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    int code = inflate(&stream_, Z_NO_FLUSH);
    // Counts come from what the library left unused: with 100 bytes offered and avail_in ending at
    // 40, consumed is 60.
    Step result{in.size() - stream_.avail_in, out.size() - stream_.avail_out};
    // Z_OK and Z_BUF_ERROR set no error; a step that made no progress is judged by the read loop
    // instead.
    if (code == Z_STREAM_END) result.stream_end = true;
    else if (code == Z_DATA_ERROR || code == Z_NEED_DICT) result.error = make_error("corrupt deflate stream");
    else if (code == Z_MEM_ERROR) result.error = make_error("out of memory");
    return result;
  }
  const char* truncated_text() const override { return "incomplete deflate stream"; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

class Bzip2Decoder : public StreamDecoder {
 public:
  // The last two arguments are verbosity 0 and the normal, faster memory mode.
  explicit Bzip2Decoder(ByteSource& input) : StreamDecoder(input) { ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK; }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

 protected:
  Step step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
    if (!ready_) return {.error = make_error("out of memory")};
    stream_.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data()));
    stream_.avail_in = static_cast<unsigned>(in.size());
    stream_.next_out = reinterpret_cast<char*>(out.data());
    stream_.avail_out = static_cast<unsigned>(out.size());
    int code = BZ2_bzDecompress(&stream_);
    Step result{in.size() - stream_.avail_in, out.size() - stream_.avail_out};
    // Any code other than BZ_OK and BZ_STREAM_END is an error here, apart from memory, which gets
    // its own text.
    if (code == BZ_STREAM_END) result.stream_end = true;
    else if (code == BZ_MEM_ERROR) result.error = make_error("out of memory");
    else if (code != BZ_OK) result.error = make_error("corrupt bzip2 stream");
    return result;
  }
  const char* truncated_text() const override { return "decompression not finished but EOF reached"; }

 private:
  bz_stream stream_{};
  bool ready_ = false;
};

// liblzma for both LZMA1 (with the ZIP LZMA header) and the XZ container.
class LiblzmaDecoder : public StreamDecoder {
 public:
  LiblzmaDecoder(ByteSource& input, const char* corrupt_text) : StreamDecoder(input), corrupt_text_(corrupt_text) {}
  ~LiblzmaDecoder() override { lzma_end(&stream_); }

 protected:
  // LZMA_BUF_ERROR is not taken as corruption: it only means no progress, which the read loop
  // judges.
  Step step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
    stream_.next_in = in.data();
    stream_.avail_in = in.size();
    stream_.next_out = out.data();
    stream_.avail_out = out.size();
    lzma_ret code = lzma_code(&stream_, LZMA_RUN);
    Step result{in.size() - stream_.avail_in, out.size() - stream_.avail_out};
    if (code == LZMA_STREAM_END) result.stream_end = true;
    else if (code == LZMA_MEM_ERROR) result.error = make_error("out of memory");
    else if (code == LZMA_MEMLIMIT_ERROR) result.error = make_error("memory usage limit reached");
    else if (code != LZMA_OK && code != LZMA_BUF_ERROR) result.error = make_error(corrupt_text_);
    return result;
  }
  const char* truncated_text() const override { return "premature eof"; }

  // Left protected so the subclasses' start can set up the decoder in this stream.
  lzma_stream stream_ = LZMA_STREAM_INIT;
  const char* corrupt_text_;
};

class XzDecoder : public LiblzmaDecoder {
 public:
  explicit XzDecoder(ByteSource& input) : LiblzmaDecoder(input, "corrupt xz stream") {}

 protected:
  // The strongest preset needs about 65 MiB; a header asking for more than this is refused
  // before anything is allocated.
  static constexpr std::uint64_t kMemoryLimit = 256ull << 20;

  // The XZ decoder is set up with flags 0 and the memory limit above; any setup failure is
  // reported as out of memory.
  Status start(ByteSource&) override {
    if (lzma_stream_decoder(&stream_, kMemoryLimit, 0) != LZMA_OK) return make_error("out of memory");
    return {};
  }
};

// ZIP's LZMA: a 2-byte version, a 2-byte properties length, the 5 LZMA properties (lc/lp/pb
// and dictionary size), then a raw LZMA1 stream.
class LzmaDecoder : public LiblzmaDecoder {
 public:
  LzmaDecoder(ByteSource& input, bool end_marker, std::uint64_t uncompressed_size)
      : LiblzmaDecoder(input, kCorrupt), end_marker_(end_marker), uncompressed_size_(uncompressed_size) {}

 protected:
  // Exactly 9 header bytes are needed. A source that ends first leaves a zero-length read, which
  // is taken as a corrupt stream.
  Status start(ByteSource& input) override {
    std::array<std::uint8_t, 9> header{};
    std::size_t filled = 0;
    while (filled < header.size()) {
      auto got = input.read(std::span(header).subspan(filled));
      if (!got) return got.error();
      if (*got == 0) return make_error(kCorrupt);
      filled += *got;
    }
    // Bytes 0 and 1, the version, are not checked; bytes 2 and 3 give the properties length,
    // little-endian.
    std::uint16_t properties_size = static_cast<std::uint16_t>(header[2] | header[3] << 8);
    std::uint8_t model = header[4];
    // The model byte packs (pb * 5 + lp) * 9 + lc, so it must be below 225. For example 93 gives
    // lc 93 % 9 = 3, lp (93 / 9) % 5 = 0 and pb 93 / 45 = 2.
    if (properties_size != 5 || model >= 9 * 5 * 5) return make_error(kCorrupt);

    lzma_options_lzma options{};
    options.lc = model % 9;
    options.lp = (model / 9) % 5;
    options.pb = model / 45;
    options.dict_size = static_cast<std::uint32_t>(header[5] | header[6] << 8 | header[7] << 16 |
                                                   static_cast<std::uint32_t>(header[8]) << 24);
    // No match reaches further back than the entry is long, so a bigger dictionary would only
    // be memory that a hostile header makes the decoder reserve (up to 4 GiB).
    if (options.dict_size > uncompressed_size_) options.dict_size = static_cast<std::uint32_t>(uncompressed_size_);
    // An empty or tiny entry would clamp the dictionary to 0 or a few bytes, so it is raised to
    // liblzma's minimum.
    if (options.dict_size < LZMA_DICT_SIZE_MIN) options.dict_size = LZMA_DICT_SIZE_MIN;
    // With the end marker the stream says where it ends and an overlong entry is caught by its
    // reader; without it the declared size is the only end there is.
    std::uint64_t size = end_marker_ ? UINT64_MAX : uncompressed_size_;
    // The end marker is always allowed. With the size set to UINT64_MAX, meaning unknown, the
    // marker (or the end of input) is then the only end the stream has.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = static_cast<std::uint32_t>(size);
    options.ext_size_high = static_cast<std::uint32_t>(size >> 32);
    // A one-filter chain, closed by the LZMA_VLI_UNKNOWN terminator that liblzma expects.
    std::array<lzma_filter, 2> filters{{{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
    lzma_ret code = lzma_raw_decoder(&stream_, filters.data());
    if (code == LZMA_MEM_ERROR) return make_error("out of memory");
    if (code != LZMA_OK) return make_error(kCorrupt);
    return {};
  }

 private:
  static constexpr const char* kCorrupt = "Invalid LZMA stream";
  bool end_marker_;
  std::uint64_t uncompressed_size_;
};

class ZstdDecoder : public StreamDecoder {
 public:
  // ZSTD_createDStream may return null; step checks for it and reports out of memory.
  explicit ZstdDecoder(ByteSource& input) : StreamDecoder(input), stream_(ZSTD_createDStream()) {}
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

 protected:
  Step step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
    if (!stream_) return {.error = make_error("out of memory")};
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    std::size_t code = ZSTD_decompressStream(stream_, &output, &input);
    Step result{input.pos, output.pos};
    // Errors carry the library's own error name as their text.
    if (ZSTD_isError(code)) {
      result.error = make_error(ZSTD_getErrorName(code));
      return result;
    }
    // ZSTD_decompressStream returns 0 once a frame is fully decoded and flushed. The flag changes
    // only on steps that moved bytes, so an idle call at the end of input does not clear it.
    if (result.consumed > 0 || result.produced > 0) frame_complete_ = code == 0;
    return result;
  }
  // A stream of whole frames may end after any of them.
  bool may_end_with_input() const override { return frame_complete_; }
  const char* truncated_text() const override { return "incomplete frame"; }

 private:
  ZSTD_DStream* stream_;
  bool frame_complete_ = false;
};

}  // namespace

// kZipAes is not listed, so AES-marked entries are refused as unsupported.
bool is_supported_zip_method(std::uint16_t method) {
  switch (method) {
    case kZipStored:
    case kZipDeflate:
    case kZipDeflate64:
    case kZipBzip2:
    case kZipLzma:
    case kZipZstd:
    case kZipXz:
      return true;
    default:
      return false;
  }
}

// Returns null for any method not accepted by is_supported_zip_method; open_entry checks that
// first.
std::unique_ptr<ByteSource> make_zip_decoder(const ZipDecoderInput& input, ByteSource& compressed) {
  switch (input.method) {
    case kZipStored:
      return std::make_unique<PassThrough>(compressed);
    case kZipDeflate:
      return std::make_unique<DeflateDecoder>(compressed);
    case kZipDeflate64:
      return std::make_unique<Deflate64Decoder>(compressed);
    case kZipBzip2:
      return std::make_unique<Bzip2Decoder>(compressed);
    case kZipLzma:
      return std::make_unique<LzmaDecoder>(compressed, input.lzma_end_marker, input.uncompressed_size);
    case kZipZstd:
      return std::make_unique<ZstdDecoder>(compressed);
    case kZipXz:
      return std::make_unique<XzDecoder>(compressed);
    default:
      return nullptr;
  }
}

}  // namespace kv
