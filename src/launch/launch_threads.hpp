#pragma once
// Detached threads of a launch (the worker, the output readers, the exit watch). Each is counted
// in the App's launch slot while it runs, and nothing it throws escapes.
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/app.hpp"

namespace kv {

// Starts `body` on a detached thread. When no thread can be started, gives the body back so
// that the caller can run it some other way.
template <class Body>
std::optional<Body> spawn_launch_thread(App& app, Body body) {
  auto held = std::make_shared<std::optional<Body>>(std::move(body));
  app.launch_slot().thread_started();
  try {
    std::thread([&app, held] {
      try {
        (**held)();
      } catch (...) {
        // A game thread has nobody to report to; the worker catches its own errors.
      }
      held->reset();  // everything the body owns goes before the thread counts as ended
      app.launch_slot().thread_ended();
    }).detach();
    return std::nullopt;
  } catch (const std::system_error&) {
    app.launch_slot().thread_ended();
    return std::move(*held);
  }
}

}  // namespace kv
