#pragma once
// Where the player's look is kept. These only form paths; callers create folders as needed.
#include <filesystem>

#include "core/app.hpp"

namespace kv {

// "skins" in the application-data folder: the player's own skin pictures.
fs::path skins_dir(App& app);
// "skins/default.png" in the resource folder.
fs::path default_skin_path(App& app);
// "backgrounds" in the application-data folder: the player's own pictures.
fs::path backgrounds_dir(App& app);
// "backgrounds" in the resource folder: the built-in pictures.
fs::path resource_backgrounds_dir(App& app);
// "workshop.json" in the application-data folder.
fs::path workshop_path(App& app);

}  // namespace kv
