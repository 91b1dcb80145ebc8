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

// Listens in the folder this process holds: a socket left by a launcher that was killed is
// replaced. Null where the folder takes no socket; the launcher then runs without being raised.
std::unique_ptr<RaiseRequests> listen_for_raise_requests(const fs::path& data_dir) {
  auto made = folder_socket(data_dir);
  if (!made) return nullptr;
  const int folder = made->folder.get();
  ::unlinkat(folder, kRaiseSocketName, 0);
  if (::bind(made->socket.get(), made->address_data(), sizeof(made->address)) != 0) return nullptr;
  // Only this user's programs may ask (connecting needs write permission on the socket).
  ::fchmodat(folder, kRaiseSocketName, 0600, 0);
  if (::listen(made->socket.get(), 16) != 0) {
    ::unlinkat(folder, kRaiseSocketName, 0);
    return nullptr;
  }
  return std::make_unique<RaiseRequests>(made->folder.release(), made->socket.release());
}

// Asks the launcher listening in the folder to raise its window; true once it says it did. Waits
// for its answer until `deadline` (a launcher still starting answers once its window is up).
bool ask_to_raise(const fs::path& data_dir, Clock::time_point deadline) {
  auto made = folder_socket(data_dir);
  if (!made || ::connect(made->socket.get(), made->address_data(), sizeof(made->address)) != 0) return false;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd watched{made->socket.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char answer = kNotRaised;
    return ::recv(made->socket.get(), &answer, 1, 0) == 1 && answer == kRaised;
  }
}

enum class Hold { taken, held_elsewhere, unlockable };

Hold try_hold(const fs::path& data_dir, FolderLock& lock) {
  auto taken = try_lock_folder(data_dir);
  if (!taken) return Hold::unlockable;
  if (!taken->held()) return Hold::held_elsewhere;
  lock = std::move(*taken);
  return Hold::taken;
}

InstanceClaim first_claim(const fs::path& data_dir, FolderLock lock) {
  InstanceClaim claim;
  claim.first = true;
  // Without the lock no other start asks, and a socket made here could take another's place.
  if (lock.held()) claim.raise_requests = listen_for_raise_requests(data_dir);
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

InstanceClaim claim_data_folder(const fs::path& data_dir, const InstanceWait& wait) {
  FolderLock lock;
  Hold hold = try_hold(data_dir, lock);
  if (hold == Hold::unlockable) {
    // Most likely the first start of all: the folder is made here, by the start that takes it.
    std::error_code ignored;
    fs::create_directories(data_dir, ignored);
    hold = try_hold(data_dir, lock);
  }
  const auto deadline = Clock::now() + wait.limit;
  while (hold == Hold::held_elsewhere) {
    if (ask_to_raise(data_dir, deadline)) return {};
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "another launcher holds %s and did not bring its window forward\n", data_dir.c_str());
      return {};
    }
    std::this_thread::sleep_for(wait.pause);
    hold = try_hold(data_dir, lock);
  }
  if (hold == Hold::unlockable) {
    std::fprintf(stderr, "%s cannot be locked; a second launcher on it would not be noticed\n", data_dir.c_str());
  }
  return first_claim(data_dir, std::move(lock));
}

bool wait_for_data_folder_release(const fs::path& data_dir, const InstanceWait& wait) {
  const auto deadline = Clock::now() + wait.limit;
  for (;;) {
    FolderLock probe;
    if (try_hold(data_dir, probe) != Hold::held_elsewhere) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(wait.pause);
  }
}

}  // namespace kv::platform
