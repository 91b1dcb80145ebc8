#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "common/base64.hpp"
#include "platform/files.hpp"
#include "platform/linux/linux_services.hpp"

namespace kv::platform {

namespace {

constexpr std::string_view kPrefix = "kvp1:";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Names tried for a key file set aside before giving up.
constexpr int kSetAsideNames = 100;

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

// What the key file holds now: a key, nothing at all, or something that is no key.
struct KeyFileContent {
  enum class Kind { key, none, damaged };
  Kind kind = Kind::none;
  std::string key;  // key
  std::string why;  // damaged
  ~KeyFileContent() { wipe(key); }
};

// Reads no more than a key and one byte: what stands there may be anything.
KeyFileContent inspect_key_file(const fs::path& path) {
  KeyFileContent content;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return content;
  auto bytes = read_file_at_most(path, kKeySize);
  if (bytes && bytes->size() == kKeySize) {
    content.kind = KeyFileContent::Kind::key;
    content.key = std::move(*bytes);
    return content;
  }
  content.kind = KeyFileContent::Kind::damaged;
  content.why = bytes ? std::to_string(bytes->size()) + " bytes" : bytes.message();
  if (bytes) wipe(*bytes);
  return content;
}

// Held while a key file that holds no key is set aside and a new one made, so that no launcher
// sets aside a whole key that another one has just made there. Where no lock can be had (a
// file system without locks) the work goes on without.
class KeyFileLock {
 public:
  explicit KeyFileLock(const fs::path& key_file) {
    fs::path path = key_file;
    path += ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~KeyFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  KeyFileLock(const KeyFileLock&) = delete;
  KeyFileLock& operator=(const KeyFileLock&) = delete;

 private:
  int fd_ = -1;
};

std::string holds_no_key(const fs::path& key_file, const std::string& why) {
  return key_file.string() + " holds no key (" + why + ")";
}

}  // namespace

std::chrono::system_clock::time_point KeyProtection::system_time() { return std::chrono::system_clock::now(); }

void KeyProtection::report_to_log(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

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
  KeyFileContent in_file = inspect_key_file(key_file_);
  if (in_file.kind == KeyFileContent::Kind::key) file_key_ = std::move(in_file.key);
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
  if (!kept) {
    // The account then holds for this run only: whoever finds it signed out next time learns why.
    if (!std::exchange(told_unkept_, true))
      report_("protection key: no key can be kept (" + kept.message() +
              "); an account signed in now holds for this run only");
    return kept.error();
  }
  file_key_ = *kept;
  return *(sealing_key_ = std::move(*kept));
}

// Another launcher may make the file at the same moment: the file is only ever created, never
// written over, and whichever key got there first is the one both use. What stands there
// without a key (cut short, unreadable, a folder) opens nothing: it is set aside, not kept in
// the way of every key to come.
Result<std::string> KeyProtection::write_new_key_file(std::string key) {
  std::error_code ec;
  fs::create_directories(key_file_.parent_path(), ec);
  std::optional<KeyFileLock> lock;
  if (inspect_key_file(key_file_).kind == KeyFileContent::Kind::damaged) lock.emplace(key_file_);
  // Looked at (again) under the lock: another launcher may have set it aside and made a key.
  KeyFileContent there = inspect_key_file(key_file_);
  if (there.kind == KeyFileContent::Kind::key) {
    wipe(key);
    return std::move(there.key);
  }
  if (there.kind == KeyFileContent::Kind::damaged) {
    Status aside = set_aside_damaged_file(there.why);
    if (!aside) {
      wipe(key);
      return aside.error();
    }
  }
  auto created = write_file_exclusive(key_file_, key, fs::perms::owner_read | fs::perms::owner_write);
  if (!created) {
    wipe(key);
    return created.error();
  }
  if (*created) return key;
  wipe(key);
  KeyFileContent first = inspect_key_file(key_file_);
  if (first.kind == KeyFileContent::Kind::key) return std::move(first.key);
  return make_error(holds_no_key(key_file_, first.why));
}

// What was set aside before is never replaced: where its name is taken (two set aside within one
// millisecond, a clock set back), the next millisecond's is tried.
Status KeyProtection::set_aside_damaged_file(const std::string& why) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_().time_since_epoch()).count();
  fs::path aside;
  int code = EEXIST;
  for (int tried = 0; code == EEXIST && tried < kSetAsideNames; ++tried, ++ms) {
    aside = key_file_;
    aside += "." + std::to_string(ms) + ".bak";
    code = rename_if_free(key_file_.c_str(), aside.c_str());
  }
  if (code != 0)
    return make_error(holds_no_key(key_file_, why) + " and cannot be set aside: " + std::strerror(code));
  report_("protection key: " + holds_no_key(key_file_, why) + "; set aside as " + aside.filename().string());
  return {};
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
