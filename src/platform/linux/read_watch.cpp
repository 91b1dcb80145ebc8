/*
 * Waits until every listed file has been opened and then closed by a reader that did not write to
 * it, using inotify close-without-write events, while another thread can cut the wait short
 * through an eventfd. watch_reads makes both descriptors and adds one watch per file. The watch
 * closes both descriptors when it is destroyed. wait_read removes each watch from a set of unread
 * ones as its event arrives and returns true once the set is empty.
 */
#include "platform/read_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace kv::platform {

namespace {

class InotifyReadWatch final : public ReadWatch {
 public:
  InotifyReadWatch(int inotify, int stop_event) : inotify_(inotify), stop_event_(stop_event) {}
  ~InotifyReadWatch() override {
    ::close(inotify_);
    ::close(stop_event_);
  }

  Status add(const std::filesystem::path& file) {
    const int watch = ::inotify_add_watch(inotify_, file.c_str(), IN_CLOSE_NOWRITE);
    if (watch < 0) return make_error(std::strerror(errno));
    // The same file added twice gets the same watch number from inotify, so the set holds it once
    // and one close clears it.
    unread_.insert(watch);
    return {};
  }

  bool wait_read(std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!unread_.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fds[] = {{inotify_, POLLIN, 0}, {stop_event_, POLLIN, 0}};
      // The count is held between 0 and 60 seconds, so a deadline already past polls without
      // waiting instead of passing a negative timeout.
      const int ready = ::poll(fds, 2, static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000)));
      if (ready < 0 && errno != EINTR) return false;
      // A stop wins even over events from the same poll; the eventfd is never read back, so every
      // later wait ends at once too.
      if (fds[1].revents) return false;
      if (fds[0].revents) take_events();
      else if (ready == 0 && std::chrono::steady_clock::now() >= deadline) return false;
    }
    return true;
  }

  void stop() override {
    const std::uint64_t one = 1;
    (void)!::write(stop_event_, &one, sizeof one);
  }

 private:
  void take_events() {
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_CLOSE_NOWRITE) unread_.erase(event->wd);
      // Each event is followed by `len` bytes of name, so the next event starts after them.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }

  int inotify_;
  int stop_event_;
  std::set<int> unread_;  // the watches of files no reader has closed yet
};

}  // namespace

Result<std::unique_ptr<ReadWatch>> watch_reads(const std::vector<std::filesystem::path>& files) {
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) return make_error(std::strerror(errno));
  const int stop_event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_event < 0) {
    const std::string error = std::strerror(errno);
    ::close(inotify);
    return make_error(error);
  }
  auto watch = std::make_unique<InotifyReadWatch>(inotify, stop_event);
  for (const auto& file : files) KV_TRY(watch->add(file));
  return std::unique_ptr<ReadWatch>(std::move(watch));
}

}  // namespace kv::platform
