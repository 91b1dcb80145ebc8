#pragma once
// One launcher per data folder. The normal mode holds a lock on the folder for its life; a second
// start asks the holder, through a local socket in the folder, to bring its window to the front
// and ends without writing anything. Two processes each writing their whole store would lose the
// player's data.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/files.hpp"

namespace kv::platform {

namespace fs = std::filesystem;

inline constexpr const char* kRaiseSocketName = "launcher.sock";

// How long a start waits for a launcher that holds the folder but does not bring its window
// forward (one ending, or one whose window is not up yet), and how often it looks again.
struct InstanceWait {
  std::chrono::milliseconds limit{10000};
  std::chrono::milliseconds pause{100};
};

// The listening end of the raise requests, in the data folder. A request carries nothing: a
// connection is the request, and its answer says whether a window came forward.
class RaiseRequests {
 public:
  RaiseRequests(int folder, int socket) : folder_(folder), socket_(socket) {}
  RaiseRequests(const RaiseRequests&) = delete;
  RaiseRequests& operator=(const RaiseRequests&) = delete;
  ~RaiseRequests();  // stops listening and removes the socket

  // Readable while a request waits.
  int descriptor() const { return socket_; }
  // Answers every waiting request with what `raise` gives: whether a window came forward (false
  // once the window has closed). Never blocks.
  void answer(const std::function<bool()>& raise);

 private:
  int folder_;
  int socket_;
};

struct InstanceClaim {
  bool first = false;  // false: another launcher has the folder (and was asked to raise its window)
  FolderLock lock;     // nothing held where the folder cannot be locked
  std::unique_ptr<RaiseRequests> raise_requests;  // null where the socket cannot be made
};

// A normal start's claim on `data_dir`. A launcher already holding it is asked to raise its
// window; while it does not (it is ending, or its window is not up yet) the start keeps trying
// both, up to `wait.limit`, and takes the folder if it is let go. Where the folder cannot be
// locked (it cannot be made, or the file system has no locks) the socket stands in for the lock:
// a launcher that answers on it is asked in the same way and its socket is left alone; where
// nobody answers the start goes on as the first and says on standard error that the folder could
// not be locked. Only the first start creates anything (the folder, the socket); a second one
// opens the folder for reading and writes nothing. `lock` takes the lock (tests pass a failing one).
InstanceClaim claim_data_folder(const fs::path& data_dir, const InstanceWait& wait = {}, LockStep lock = lock_now);

// Waits up to `wait.limit` until no launcher holds `data_dir`; true once none does (or none can
// be told apart, where the folder cannot be locked). Writes nothing.
bool wait_for_data_folder_release(const fs::path& data_dir, const InstanceWait& wait);

}  // namespace kv::platform
