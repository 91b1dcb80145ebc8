#pragma once
// The one shared state of the launcher: three members, each behind its own lock.
// No operation holds two of these locks at once.
#include <mutex>
#include <utility>

#include "core/launch_progress.hpp"
#include "core/store_shape.hpp"

namespace kv {

// A value reachable only while its lock is held.
template <class T>
class Guarded {
 public:
  class Locked {
   public:
    Locked(std::mutex& m, T& v) : lock_(m), value_(v) {}
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T& value_;
  };

  explicit Guarded(T initial = T{}) : value_(std::move(initial)) {}
  Locked lock() { return Locked(mutex_, value_); }
  T copy() {
    std::lock_guard guard(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard guard(mutex_);
    value_ = std::move(value);
  }

 private:
  std::mutex mutex_;
  T value_;
};

struct AppState {
  explicit AppState(StoreShape loaded) : store(std::move(loaded)) {}

  Guarded<StoreShape> store;
  Guarded<LaunchProgress> progress;
  Guarded<bool> running{false};
};

}  // namespace kv
