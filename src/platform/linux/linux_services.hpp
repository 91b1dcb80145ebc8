#pragma once
// The services as they run on this system.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/product.hpp"
#include "platform/services.hpp"

namespace kv::platform {

class LinuxFolders final : public Folders {
 public:
  Result<fs::path> app_data_dir() const override;
  Result<fs::path> resource_dir() const override;
  Result<fs::path> executable_path() const override;
  Result<fs::path> private_temp_dir() const override;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override;
};

// A place outside the data folder that keeps the protection key.
class KeyStore {
 public:
  struct Lookup {
    enum class Answer {
      found,        // it holds one or more keys (an item added beside another makes two)
      absent,       // it answered and holds none
      unavailable,  // it holds what it won't give now (locked), or did not answer
    };
    Answer answer = Answer::unavailable;
    std::vector<std::string> keys;  // found
    std::string reason;             // unavailable
    bool silent = false;            // unavailable: it did not answer in time, or its bus went away

    Lookup() = default;
    Lookup(Answer a, std::vector<std::string> k, std::string why, bool no_answer = false)
        : answer(a), keys(std::move(k)), reason(std::move(why)), silent(no_answer) {}
    // The keys are wiped from memory whenever a lookup lets them go.
    Lookup(const Lookup&) = default;
    Lookup(Lookup&&) noexcept = default;
    Lookup& operator=(const Lookup& other);
    Lookup& operator=(Lookup&& other) noexcept;
    ~Lookup();
  };
  virtual ~KeyStore() = default;
  virtual Lookup load() = 0;
  // Asks a service that did not answer once more, where it stopped asking after a silence.
  virtual Lookup ask_again() { return load(); }
  // Adds the key beside what is there; an existing key is never replaced.
  virtual Status add(std::string_view key) = 0;
};

// How long the keyring is waited for: each call; the first, which may have the bus start the
// service; and a prompt the user answers.
struct KeyringLimits {
  std::chrono::milliseconds call{2000};
  std::chrono::milliseconds prompt{std::chrono::minutes(1)};
  std::chrono::milliseconds activation{std::chrono::seconds(15)};
};

// Overwrites a secret's bytes before its memory is let go.
void wipe(std::string& secret);

// The desktop's Secret Service (GNOME Keyring, KWallet), one item per data folder, reached
// over a connection of its own that ends nothing when the bus goes away. Null when the session
// has no message bus to reach one: starting a bus or a keyring of our own could block on an
// unlock prompt nobody sees.
std::unique_ptr<KeyStore> session_secret_service(const Environment& environment, const fs::path& data_dir,
                                                 KeyringLimits limits = {});

// AES-256-GCM with a random per-user key. The key lives in `service` where one is given and
// answers, else in a mode-0600 file; a key found in the file is moved into a service that holds
// none and the file removed (a service holding a key already gets no second one: the file
// stays beside it). No key is ever replaced or dropped while a value sealed with it may exist:
// every key known opens, so a key made while the service was locked or gone, and the one the
// service holds, both keep working. A service that did not answer (one still starting) is asked
// once more the next time a key is needed. Protected values carry a prefix so that a token
// written in the clear by an older version is recognised. Keys are wiped from memory when let go.
//
// A key file that holds no key (cut short, unreadable, a folder) is set aside as
// "<name>.<ms>.bak" when a new key is needed (`clock` tells the milliseconds; where that name is
// taken, the next free millisecond's), and a new one made; where none can be kept, what needs it
// fails and `report` says why, once a run (the launcher's log, its standard error).
class KeyProtection final : public DataProtection {
 public:
  using Report = std::function<void(const std::string& line)>;
  using Clock = std::chrono::system_clock::time_point (*)();
  explicit KeyProtection(fs::path key_file, std::unique_ptr<KeyStore> service = nullptr,
                         Report report = report_to_log, Clock clock = system_time)
      : key_file_(std::move(key_file)), service_(std::move(service)), report_(std::move(report)), clock_(clock) {}
  ~KeyProtection() override;
  KeyProtection(const KeyProtection&) = delete;
  KeyProtection& operator=(const KeyProtection&) = delete;
  Result<std::string> protect(std::string_view plain) override;
  bool is_protected(std::string_view stored) const override;
  Result<std::string> unprotect(std::string_view stored) override;

 private:
  // Once per run: the file's key and the service's answer, the file's key moved in if it can be;
  // once more where the service did not answer.
  void look_up();
  void ask_service(bool again);
  void move_file_key_to_service();
  bool service_keeps(const std::string& key);
  Result<std::string> sealing_key();
  std::vector<std::string> opening_keys() const;
  // The key the file holds once `key` was offered to it: `key`, or the one another launcher
  // put there first.
  Result<std::string> write_new_key_file(std::string key);
  Status set_aside_damaged_file(const std::string& why);
  static void report_to_log(const std::string& line);
  static std::chrono::system_clock::time_point system_time();

  fs::path key_file_;
  std::unique_ptr<KeyStore> service_;
  Report report_;
  Clock clock_;
  std::mutex mutex_;
  bool looked_up_ = false;
  bool asked_again_ = false;
  bool told_unkept_ = false;
  std::optional<std::string> file_key_;
  KeyStore::Lookup in_service_;
  std::optional<std::string> sealing_key_;
};

// Makes (or checks) a folder that only the current user can enter.
Result<fs::path> ensure_private_dir(const fs::path& path);

}  // namespace kv::platform
