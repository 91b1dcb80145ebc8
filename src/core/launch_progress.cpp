/*
 * Turns a LaunchProgress into one compact JSON object whose keys are its field names, for the page
 * to poll.
 */
#include "core/launch_progress.hpp"

#include "common/json_reader.hpp"

namespace kv {

std::string write_progress_json(const LaunchProgress& p) {
  json::Value out = json::Value::object();
  out["running"] = p.running;
  out["stage"] = p.stage;
  out["file"] = json::optional_value(p.file);
  out["done"] = p.done;
  out["total"] = p.total;
  out["speed"] = p.speed;
  return json::dump_compact(out);
}

}  // namespace kv
