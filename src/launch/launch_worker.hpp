#pragma once
// The body of the launch thread: the steps of a launch in order, then the game.
#include <string>

#include "common/result.hpp"
#include "launch/launch_job.hpp"

namespace kv {

// Runs the launch; on failure, the failure sequence. Gives the launch slot back when the launch
// failed; on success the game's exit watch owns it.
void launch_thread(LaunchJob job);

// The steps, each one's error ending the launch with its own text.
Status launch_pipeline(LaunchJob& job);

// "ERROR: <text>" in the log, "game:error", "game:state" "idle", `running` cleared and the idle
// progress record.
void fail_launch(App& app, const std::filesystem::path& log_path, const std::string& text);

}  // namespace kv
