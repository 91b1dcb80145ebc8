/*
 * Keeps large replies in a mutex-guarded map, each under a random key and handed out only once.
 * They are served through a read-only device that owns its text. Dropping the store and destroying
 * a device both trim the allocator, so freed megabytes go back to the system.
 */
#include "platform/qt/parked_replies.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kv::platform::qt {
namespace {

// 16 random bytes become 32 lowercase hex characters, two per byte. If OpenSSL cannot supply the
// bytes, park throws.
std::string random_key() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a reply key");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 0x0F];
  }
  return key;
}

// The allocator keeps freed blocks of a worker thread's arena for reuse; tens of megabytes of a
// delivered reply would stay with the launcher.
void give_back_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

void return_large_blocks_at_once() {
#if defined(__GLIBC__)
  // A fixed threshold also stops glibc from raising it (and its trim threshold with it).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

std::string ParkedReplies::park(std::string json) {
  std::string key = random_key();
  std::lock_guard lock(mutex_);
  replies_.insert_or_assign(key, std::move(json));
  return key;
}

std::optional<std::string> ParkedReplies::take(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = replies_.find(key);
  if (found == replies_.end()) return std::nullopt;
  std::string json = std::move(found->second);
  replies_.erase(found);
  return json;
}

void ParkedReplies::drop_all() {
  // The map is swapped out under the lock and freed outside it, so take() is not blocked while
  // megabytes are released. An empty store skips the trim.
  std::map<std::string, std::string> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(replies_);
  }
  if (!dropped.empty()) {
    dropped.clear();
    give_back_free_memory();
  }
}

std::size_t ParkedReplies::count() const {
  std::lock_guard lock(mutex_);
  return replies_.size();
}

OwnedTextDevice::OwnedTextDevice(std::string text, QObject* parent) : QIODevice(parent), text_(std::move(text)) {
  open(QIODevice::ReadOnly);
}

OwnedTextDevice::~OwnedTextDevice() {
  // Swapping with an empty string frees the buffer now, before the trim runs.
  std::string().swap(text_);
  give_back_free_memory();
}

qint64 OwnedTextDevice::readData(char* data, qint64 max_size) {
  const auto at = static_cast<std::size_t>(pos());
  // Reading at or past the end returns -1, which marks the end of the data.
  if (at >= text_.size()) return -1;
  const std::size_t n = std::min(text_.size() - at, static_cast<std::size_t>(max_size));
  std::memcpy(data, text_.data() + at, n);
  return static_cast<qint64>(n);
}

}  // namespace kv::platform::qt
