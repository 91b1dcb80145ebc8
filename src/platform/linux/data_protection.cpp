#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "common/base64.hpp"
#include "platform/files.hpp"
#include "platform/linux/linux_services.hpp"

namespace kv::platform {

namespace {

constexpr std::string_view kPrefix = "kvp1:";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Result<std::string> new_key() {
  std::string key(kKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) return make_error("no random bytes");
  return key;
}

}  // namespace

// A key counts as kept only once the service gives it back.
bool KeyProtection::service_keeps(const std::string& key) {
  if (!service_->save(key)) return false;
  auto stored = service_->load();
  return stored && *stored == key;
}

// The file is removed only once the service keeps its key, so a failed move loses nothing and
// is tried again next time.
void KeyProtection::move_file_key_to_service(const std::string& key) {
  if (!service_keeps(key)) return;
  std::error_code ignored;
  fs::remove(key_file_, ignored);
}

std::optional<std::string> KeyProtection::key_from_service(bool create) {
  auto stored = service_->load();
  if (!stored) return std::nullopt;  // no service answers: the file serves
  if (*stored && (*stored)->size() == kKeySize) return **stored;
  if (!create) return std::nullopt;
  auto key = new_key();
  if (!key || !service_keeps(*key)) return std::nullopt;
  return *key;
}

Result<std::string> KeyProtection::load_key(bool create) {
  std::lock_guard lock(mutex_);
  if (key_) return *key_;
  auto in_file = read_file(key_file_);
  const bool file_holds_key = in_file && in_file->size() == kKeySize;
  if (service_) {
    if (file_holds_key) {
      move_file_key_to_service(*in_file);
    } else if (auto key = key_from_service(create)) {
      return *(key_ = std::move(key));
    }
  }
  if (file_holds_key) return *(key_ = std::move(*in_file));
  if (!create) return make_error("no protection key");
  auto key = new_key();
  if (!key) return key.error();
  std::error_code ec;
  fs::create_directories(key_file_.parent_path(), ec);
  KV_TRY(write_file_atomic(key_file_, *key, fs::perms::owner_read | fs::perms::owner_write));
  return *(key_ = std::move(*key));
}

bool KeyProtection::is_protected(std::string_view stored) const { return stored.starts_with(kPrefix); }

Result<std::string> KeyProtection::protect(std::string_view plain) {
  auto key = load_key(true);
  if (!key) return key.error();
  unsigned char nonce[kNonceSize];
  if (RAND_bytes(nonce, kNonceSize) != 1) return make_error("no random bytes");
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string sealed(reinterpret_cast<char*>(nonce), kNonceSize);
  sealed.resize(kNonceSize + plain.size() + kTagSize);
  auto* out = reinterpret_cast<unsigned char*>(sealed.data()) + kNonceSize;
  int len = 0;
  int final_len = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key->data()), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + len, &final_len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + plain.size()) != 1)
    return make_error("encryption failed");
  return std::string(kPrefix) + base64_encode(sealed);
}

Result<std::string> KeyProtection::unprotect(std::string_view stored) {
  if (!is_protected(stored)) return make_error("not a protected value");
  auto sealed = base64_decode(stored.substr(kPrefix.size()));
  if (!sealed || sealed->size() < kNonceSize + kTagSize) return make_error("damaged protected value");
  auto key = load_key(false);
  if (!key) return key.error();
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed->data());
  const std::size_t cipher_size = sealed->size() - kNonceSize - kTagSize;
  std::string plain(cipher_size, '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  int final_len = 0;
  std::string tag(reinterpret_cast<const char*>(bytes + kNonceSize + cipher_size), kTagSize);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key->data()), bytes) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + kNonceSize,
                        static_cast<int>(cipher_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &final_len) != 1)
    return make_error("the protected value does not belong to this user");
  return plain;
}

}  // namespace kv::platform
