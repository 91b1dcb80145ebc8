#pragma once
#include "core/app.hpp"
#include "game_files/downloader.hpp"

namespace kv {

// A download batch's reports as the shared progress record of the launch.
ProgressFn progress_to(App& app);

}  // namespace kv
