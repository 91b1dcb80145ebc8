/*
 * Wraps emit_event for the launch events. A text payload is serialized as a JSON string, and the
 * exit code as a bare number or null.
 */
#include "launch/launch_events.hpp"

#include "common/json_reader.hpp"

namespace kv {

bool emit_text(App& app, std::string_view name, const std::string& text) {
  return emit_event(app, name, json::dump_compact(json::Value(text)));
}

bool emit_state(App& app, std::string_view state) { return emit_text(app, "game:state", std::string(state)); }

bool emit_exit(App& app, std::optional<int> code) {
  return emit_event(app, "game:exit", code ? std::to_string(*code) : "null");
}

}  // namespace kv
