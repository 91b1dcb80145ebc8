#pragma once
#include "platform/instance.hpp"
#include "platform/qt/main_window.hpp"

namespace kv::platform::qt {

// Another start of the launcher on this data folder brings `window` to the front, for as long as
// the window lives.
void answer_raise_requests(RaiseRequests& requests, MainWindow& window);

}  // namespace kv::platform::qt
