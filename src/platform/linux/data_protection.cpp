#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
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

void wipe_all(std::vector<std::string>& secrets) {
  for (auto& secret : secrets) wipe(secret);
  secrets.clear();
}

}  // namespace

void wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

KeyStore::Lookup& KeyStore::Lookup::operator=(const Lookup& other) {
  if (this == &other) return *this;
  wipe_all(keys);
  answer = other.answer;
  keys = other.keys;
  reason = other.reason;
  silent = other.silent;
  return *this;
}

KeyStore::Lookup& KeyStore::Lookup::operator=(Lookup&& other) noexcept {
  if (this == &other) return *this;
  wipe_all(keys);
  answer = other.answer;
  keys = std::move(other.keys);
  reason = std::move(other.reason);
  silent = other.silent;
  return *this;
}

KeyStore::Lookup::~Lookup() { wipe_all(keys); }

KeyProtection::~KeyProtection() {
  if (file_key_) wipe(*file_key_);
  if (sealing_key_) wipe(*sealing_key_);
}

// A key counts as kept only once the service gives it back.
bool KeyProtection::service_keeps(const std::string& key) {
  if (!service_->add(key)) return false;
  auto stored = service_->load();
  if (stored.answer != KeyStore::Lookup::Answer::found || std::ranges::find(stored.keys, key) == stored.keys.end())
    return false;
  in_service_ = std::move(stored);
  return true;
}

// The file's key goes into a service that holds none. Beside a key the service holds already it
// stays in the file: a second item would be one more at every start where the service came
// late. The file is removed only once the service keeps its key, so a failed move loses
// nothing and is tried again next time.
void KeyProtection::move_file_key_to_service() {
  const auto& held = in_service_.keys;
  const bool found = in_service_.answer == KeyStore::Lookup::Answer::found;
  const bool already_there = found && std::ranges::find(held, *file_key_) != held.end();
  if (!already_there && (found || !service_keeps(*file_key_))) return;
  std::error_code ignored;
  fs::remove(key_file_, ignored);
}

void KeyProtection::ask_service(bool again) {
  in_service_ = again ? service_->ask_again() : service_->load();
  if (file_key_ && in_service_.answer != KeyStore::Lookup::Answer::unavailable) move_file_key_to_service();
}

void KeyProtection::look_up() {
  if (looked_up_) {
    // A service still starting when first asked: asked once more, now that a key is needed.
    if (service_ && in_service_.silent && !asked_again_) {
      asked_again_ = true;
      ask_service(true);
    }
    return;
  }
  looked_up_ = true;
  std::error_code ec;
  const bool file_there = fs::exists(fs::symlink_status(key_file_, ec));
  auto in_file = read_file(key_file_);
  if (in_file && in_file->size() == kKeySize) file_key_ = std::move(*in_file);
  else if (in_file) wipe(*in_file);
  file_unreadable_ = file_there && !in_file;
  if (service_) ask_service(false);
}

// A new key goes to the service only where it answered that it holds none; otherwise (no
// service, locked, gone) to the file, which is never written over a key it may hold. Both stay
// usable later, so neither place can lose what the other sealed.
Result<std::string> KeyProtection::sealing_key() {
  if (sealing_key_) return *sealing_key_;
  look_up();
  if (in_service_.answer == KeyStore::Lookup::Answer::found) return *(sealing_key_ = in_service_.keys.front());
  if (file_key_) return *(sealing_key_ = *file_key_);
  auto key = new_key();
  if (!key) return key.error();
  if (service_ && in_service_.answer == KeyStore::Lookup::Answer::absent && service_keeps(*key))
    return *(sealing_key_ = std::move(*key));
  auto kept = write_new_key_file(std::move(*key));
  if (!kept) return kept.error();
  file_key_ = *kept;
  return *(sealing_key_ = std::move(*kept));
}

// Another launcher may make the file at the same moment: the file is only ever created, never
// written over, and whichever key got there first is the one both use.
Result<std::string> KeyProtection::write_new_key_file(std::string key) {
  if (file_unreadable_) {
    wipe(key);
    return make_error("the protection key file cannot be read");
  }
  std::error_code ec;
  fs::create_directories(key_file_.parent_path(), ec);
  auto created = write_file_exclusive(key_file_, key, fs::perms::owner_read | fs::perms::owner_write);
  if (!created) {
    wipe(key);
    return created.error();
  }
  if (*created) return key;
  wipe(key);
  auto there = read_file(key_file_);
  if (there && there->size() == kKeySize) return std::move(*there);
  if (there) wipe(*there);
  return make_error("the protection key file cannot be read");
}

std::vector<std::string> KeyProtection::opening_keys() const {
  std::vector<std::string> keys;
  if (in_service_.answer == KeyStore::Lookup::Answer::found) keys = in_service_.keys;
  if (file_key_ && std::ranges::find(keys, *file_key_) == keys.end()) keys.push_back(*file_key_);
  return keys;
}

bool KeyProtection::is_protected(std::string_view stored) const { return stored.starts_with(kPrefix); }

Result<std::string> KeyProtection::protect(std::string_view plain) {
  std::lock_guard lock(mutex_);
  auto key = sealing_key();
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
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + plain.size()) != 1) {
    wipe(*key);
    return make_error("encryption failed");
  }
  wipe(*key);
  return std::string(kPrefix) + base64_encode(sealed);
}

namespace {

std::optional<std::string> open_with(const std::string& key, std::string_view sealed) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const std::size_t cipher_size = sealed.size() - kNonceSize - kTagSize;
  std::string plain(cipher_size, '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  int final_len = 0;
  std::string tag(reinterpret_cast<const char*>(bytes + kNonceSize + cipher_size), kTagSize);
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         bytes) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + kNonceSize,
                        static_cast<int>(cipher_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &final_len) != 1)
    return std::nullopt;
  return plain;
}

}  // namespace

Result<std::string> KeyProtection::unprotect(std::string_view stored) {
  if (!is_protected(stored)) return make_error("not a protected value");
  auto sealed = base64_decode(stored.substr(kPrefix.size()));
  if (!sealed || sealed->size() < kNonceSize + kTagSize) return make_error("damaged protected value");
  std::lock_guard lock(mutex_);
  look_up();
  auto keys = opening_keys();
  std::optional<std::string> plain;
  for (const auto& key : keys)
    if ((plain = open_with(key, *sealed))) break;
  wipe_all(keys);
  if (plain) return std::move(*plain);
  if (in_service_.answer == KeyStore::Lookup::Answer::unavailable && service_)
    return make_error("the keyring is unavailable: " + in_service_.reason);
  return make_error("the protected value does not belong to this user");
}

}  // namespace kv::platform
