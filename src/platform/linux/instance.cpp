#include "platform/instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace kv::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRaised = '1';
constexpr char kNotRaised = '0';

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A fresh socket, and the raise socket's address in the data folder. The address goes through
// the open folder, so that the length of the folder's path never matters (an address holds at
// most 107 bytes).
struct FolderSocket {
  Descriptor folder;
  Descriptor socket;
  sockaddr_un address{};

  const sockaddr* address_data() const { return reinterpret_cast<const sockaddr*>(&address); }
};

std::optional<FolderSocket> folder_socket(const fs::path& data_dir) {
  FolderSocket made{Descriptor(::open(data_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), Descriptor(-1)};
  if (made.folder.get() < 0) return std::nullopt;
  const std::string path = "/proc/self/fd/" + std::to_string(made.folder.get()) + "/" + kRaiseSocketName;
  if (path.size() >= sizeof(made.address.sun_path)) return std::nullopt;
  made.address.sun_family = AF_UNIX;
  std::memcpy(made.address.sun_path, path.c_str(), path.size() + 1);
  made.socket = Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (made.socket.get() < 0) return std::nullopt;
  return made;
}

// A socket left in the folder by a launcher that ended without removing it (one that was killed):
// nobody listens on it. Also true of any other file there that is no socket.
bool left_behind(const fs::path& data_dir) {
  auto probe = folder_socket(data_dir);
  return probe && ::connect(probe->socket.get(), probe->address_data(), sizeof(probe->address)) != 0 &&
         errno == ECONNREFUSED;
}

struct Listening {
  std::unique_ptr<RaiseRequests> requests;  // null where the folder takes no socket
  bool in_use = false;  // another launcher listens in the folder already; it was left in place
};

// Listens in the folder: a socket left by a launcher that was killed is replaced, one that a
// launcher still listens on never is.
Listening listen_for_raise_requests(const fs::path& data_dir) {
  auto made = folder_socket(data_dir);
  if (!made) return {};
  const int folder = made->folder.get();
  const auto bind_socket = [&] { return ::bind(made->socket.get(), made->address_data(), sizeof(made->address)); };
  if (bind_socket() != 0) {
    if (errno != EADDRINUSE) return {};
    if (!left_behind(data_dir)) return {nullptr, true};
    ::unlinkat(folder, kRaiseSocketName, 0);
    if (bind_socket() != 0) return {nullptr, errno == EADDRINUSE};
  }
  // Only this user's programs may ask (connecting needs write permission on the socket).
  ::fchmodat(folder, kRaiseSocketName, 0600, 0);
  if (::listen(made->socket.get(), 16) != 0) {
    ::unlinkat(folder, kRaiseSocketName, 0);
    return {};
  }
  return {std::make_unique<RaiseRequests>(made->folder.release(), made->socket.release())};
}

enum class Answer { raised, not_raised, nobody };

// Asks the launcher listening in the folder to raise its window. Waits for its answer until
// `deadline` (a launcher still starting answers once its window is up). `nobody` where no
// launcher listens there.
Answer ask_to_raise(const fs::path& data_dir, Clock::time_point deadline) {
  auto made = folder_socket(data_dir);
  if (!made) return Answer::nobody;
  if (::connect(made->socket.get(), made->address_data(), sizeof(made->address)) != 0) {
    return errno == EAGAIN ? Answer::not_raised : Answer::nobody;  // EAGAIN: its queue is full
  }
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd watched{made->socket.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Answer::not_raised;
    char answer = kNotRaised;
    return ::recv(made->socket.get(), &answer, 1, 0) == 1 && answer == kRaised ? Answer::raised : Answer::not_raised;
  }
}

// `unlockable`: the folder cannot be made, or its file system keeps no locks.
enum class Hold { taken, held_elsewhere, unlockable };

Hold try_hold(const fs::path& data_dir, FolderLock& lock, LockStep lock_step) {
  auto taken = try_lock_folder(data_dir, lock_step);
  if (!taken || taken->without_locks()) return Hold::unlockable;
  if (!taken->held()) return Hold::held_elsewhere;
  lock = std::move(*taken);
  return Hold::taken;
}

InstanceClaim first_claim(std::unique_ptr<RaiseRequests> raise_requests, FolderLock lock = {}) {
  InstanceClaim claim;
  claim.first = true;
  claim.raise_requests = std::move(raise_requests);
  claim.lock = std::move(lock);
  return claim;
}

}  // namespace

RaiseRequests::~RaiseRequests() {
  ::close(socket_);
  ::unlinkat(folder_, kRaiseSocketName, 0);
  ::close(folder_);
}

void RaiseRequests::answer(const std::function<bool()>& raise) {
  for (;;) {
    const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    const char reply = raise() ? kRaised : kNotRaised;
    (void)::send(connection, &reply, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(connection);
  }
}

InstanceClaim claim_data_folder(const fs::path& data_dir, const InstanceWait& wait, LockStep lock_step) {
  FolderLock lock;
  Hold hold = try_hold(data_dir, lock, lock_step);
  if (hold == Hold::unlockable) {
    // Most likely the first start of all: the folder is made here, by the start that takes it.
    std::error_code ignored;
    fs::create_directories(data_dir, ignored);
    hold = try_hold(data_dir, lock, lock_step);
  }
  const auto deadline = Clock::now() + wait.limit;
  for (;;) {
    if (hold == Hold::taken) return first_claim(listen_for_raise_requests(data_dir).requests, std::move(lock));
    const Answer answer = ask_to_raise(data_dir, deadline);
    if (answer == Answer::raised) return {};
    if (hold == Hold::unlockable && answer == Answer::nobody) {
      // Without the lock the socket alone tells launchers apart: the start that makes it is the
      // launcher here, and one made meanwhile by another start is asked in turn.
      Listening listening = listen_for_raise_requests(data_dir);
      if (!listening.in_use) {
        std::fprintf(stderr, "the data folder %s could not be locked; another launcher on it is found by its socket alone\n",
                     data_dir.c_str());
        return first_claim(std::move(listening.requests));
      }
    }
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "another launcher holds %s and did not bring its window forward\n", data_dir.c_str());
      return {};
    }
    std::this_thread::sleep_for(wait.pause);
    hold = try_hold(data_dir, lock, lock_step);
  }
}

bool wait_for_data_folder_release(const fs::path& data_dir, const InstanceWait& wait) {
  const auto deadline = Clock::now() + wait.limit;
  for (;;) {
    FolderLock probe;
    if (try_hold(data_dir, probe, lock_now) != Hold::held_elsewhere) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(wait.pause);
  }
}

}  // namespace kv::platform
