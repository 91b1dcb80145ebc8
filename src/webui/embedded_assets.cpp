/*
 * Holds the compressed file table of the built page and decompresses entries on demand. find scans
 * the entries linearly by exact key. content decompresses the found entry's Brotli stream through
 * brotli_decompress. script_hashes merges the global script hash with any hashes listed for one
 * page.
 */
#include "webui/embedded_assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace kv::webui {

EmbeddedAssets::EmbeddedAssets(std::vector<AssetEntry> entries, std::string global_script_hash,
                               PageHashes page_hashes)
    : entries_(std::move(entries)),
      global_script_hash_(std::move(global_script_hash)),
      page_hashes_(std::move(page_hashes)) {}

const AssetEntry* EmbeddedAssets::find(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

Result<std::string> EmbeddedAssets::content(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return make_error("no embedded file " + std::string(key));
  return brotli_decompress(entry->brotli);
}

std::vector<std::string> EmbeddedAssets::script_hashes(std::string_view page_key) const {
  // The global hash is always first, so a page with no hashes of its own still gets one hash
  // source.
  std::vector<std::string> hashes{global_script_hash_};
  if (auto page = page_hashes_.find(page_key); page != page_hashes_.end()) {
    hashes.insert(hashes.end(), page->second.begin(), page->second.end());
  }
  return hashes;
}

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return make_error("brotli: out of memory");

  std::string out;
  const uint8_t* next_in = compressed.data();
  size_t available_in = compressed.size();
  // Output is drained through a 64 KiB stack buffer. Each pass appends whatever the decoder wrote,
  // including the pass that ends in an error.
  unsigned char buffer[64 * 1024];
  for (;;) {
    uint8_t* next_out = buffer;
    size_t available_out = sizeof buffer;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // A complete stream followed by unread input is refused rather than ignoring the extra
        // bytes.
        if (available_in != 0) return make_error("brotli: trailing bytes after the stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input was supplied at once, so a request for more means the stream is truncated.
        return make_error("brotli: stream ends early");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return make_error(std::string("brotli: ") +
                          BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

}  // namespace kv::webui
