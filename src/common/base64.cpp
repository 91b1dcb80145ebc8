#include "common/base64.hpp"

#include <openssl/evp.h>

namespace kv {

namespace {

// The 6-bit value of a symbol of the standard alphabet, or -1.
int symbol_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// OpenSSL's decoder skips white space and ignores stray bits, so the text is checked first.
bool is_canonical(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (padding == 1 && text[text.size() - 2] == '=') ++padding;
  const std::size_t symbols = text.size() - padding;
  for (std::size_t i = 0; i < symbols; ++i)
    if (symbol_value(text[i]) < 0) return false;
  if (padding == 0) return true;
  const int last = symbol_value(text[symbols - 1]);
  const int unused_mask = padding == 2 ? 0x0F : 0x03;
  return (last & unused_mask) == 0;
}

}  // namespace

std::size_t base64_encoded_size(std::size_t bytes) { return 4 * ((bytes + 2) / 3); }

void base64_append(std::string& out, std::string_view bytes) {
  const std::size_t start = out.size();
  // EVP_EncodeBlock ends the text with a NUL of its own.
  out.resize(start + base64_encoded_size(bytes.size()) + 1);
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(start + static_cast<std::size_t>(n));
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (!is_canonical(text)) return std::nullopt;
  if (text.empty()) return std::string();
  std::string out(3 * (text.size() / 4), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t padding = 0;
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace kv
