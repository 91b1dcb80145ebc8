#pragma once
// Large command replies kept for the page to fetch. The web channel carries every value as JSON
// inside a JSON message, converted between UTF-8 and UTF-16 on each side: for a picture of tens
// of megabytes that costs seconds and several copies. A large reply instead goes to the page as a
// one-time key, and the page reads the reply's text from the app scheme by it, as a plain body.
#include <QIODevice>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kv::platform::qt {

// Replies from this size on are fetched; smaller ones ride on the channel, where they cost less
// than a request.
inline constexpr std::size_t kFetchedReplyBytes = 256 * 1024;

// The path of the app scheme that serves a parked reply, followed by its key.
inline constexpr char kParkedReplyPath[] = "/.replies/";

// Blocks of megabytes (a picture, its Base64, a reply) are mapped apart and go back to the system
// as soon as they are freed; glibc's own rule would, after the first such block, keep the next
// ones in its heap. Call once, before the shell starts.
void return_large_blocks_at_once();

class ParkedReplies {
 public:
  // Keeps `json` under a new key that cannot be guessed, and gives the key back.
  std::string park(std::string json);
  // The reply under `key`, once: it is forgotten as it is handed out.
  std::optional<std::string> take(const std::string& key);
  // A new document replaces the page: what the old one did not fetch is dropped.
  void drop_all();
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;  // parked on the window's thread, taken where the scheme is served
  std::map<std::string, std::string> replies_;
};

// A read-only device over a text it owns, so that a reply is served without another copy. Once it
// goes, the memory freed is given back to the system: a large reply must not stay in the
// launcher's heap after it was delivered.
class OwnedTextDevice : public QIODevice {
 public:
  OwnedTextDevice(std::string text, QObject* parent);
  ~OwnedTextDevice() override;

  bool isSequential() const override { return false; }
  qint64 size() const override { return static_cast<qint64>(text_.size()); }

 protected:
  qint64 readData(char* data, qint64 max_size) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::string text_;
};

}  // namespace kv::platform::qt
