#pragma once
// The body of the launch thread: the steps of a launch in order, then the game.
#include "launch/launch_job.hpp"

namespace kv {

inline constexpr const char* kGameFolderBusy = "Другой лаунчер уже готовит игру к запуску. Попробуйте позже.";

// Runs the steps, each one's error ending the launch with its own text, then the game. The game
// folder is locked while the steps run; when another launcher holds it the launch ends with
// kGameFolderBusy. No game starts once the launcher's end is decided (kLauncherEnding). On
// failure: "ERROR: <text>" in the log, "game:error", "game:state" "idle", `running` cleared and
// the idle progress record. Gives the launch slot back when the launch failed; on success the
// game's exit watch owns it.
void launch_thread(LaunchJob job);

}  // namespace kv
