/*
 * Computes SHA-1 digests through OpenSSL's EVP interface and writes them as lower-case
 * hexadecimal. The incremental Sha1 object backs both the in-memory helper and the file helper.
 */
#include "game_files/sha1.hpp"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <stdexcept>

namespace kv {

// Holds the OpenSSL context so the header needs no OpenSSL include; the context is freed together
// with the object.
struct Sha1::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha1::Sha1() : context_(std::make_unique<Context>()) {
  // A failed allocation leaves ctx null and is reported by the same exception as a failed
  // initialisation.
  if (!context_->ctx || EVP_DigestInit_ex(context_->ctx, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 is not available");
  }
}

Sha1::~Sha1() = default;

void Sha1::update(std::string_view bytes) {
  EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size());
}

std::string Sha1::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->ctx, digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  // Each byte gives two digits, high half first (0xa5 becomes "a5"), so SHA-1's 20 bytes make 40
  // characters.
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0f];
  }
  return out;
}

std::string sha1_hex(std::string_view bytes) {
  Sha1 sha1;
  sha1.update(bytes);
  return sha1.hex_digest();
}

std::optional<std::string> sha1_file_hex(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Sha1 sha1;
  std::array<char, 64 * 1024> buffer;
  while (in) {
    in.read(buffer.data(), buffer.size());
    // The last read stops short at end of file, and gcount still holds the bytes it did get.
    sha1.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  // Reaching end of file sets failbit, not badbit, so bad() is true only for a real read error.
  if (in.bad()) return std::nullopt;
  return sha1.hex_digest();
}

}  // namespace kv
