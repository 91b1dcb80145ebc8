#pragma once
// The launch's events to the page. Every caller ignores whether delivery worked.
#include <optional>
#include <string>
#include <string_view>

#include "core/app.hpp"

namespace kv {

// "game:state" with "running" or "idle".
bool emit_state(App& app, std::string_view state);
// A named event whose payload is `text` as a JSON string ("game:error", "game:log").
bool emit_text(App& app, std::string_view name, const std::string& text);
// "game:exit" with the exit code, or null when it could not be obtained.
bool emit_exit(App& app, std::optional<int> code);

}  // namespace kv
