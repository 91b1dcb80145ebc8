#pragma once
// For tests whose own thread plays the window's thread: handles its events until `done`.
#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace kv::platform::qt::test {

// False when `done` is still false after `limit`.
template <class Done>
bool spin_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace kv::platform::qt::test
