#pragma once
// Temporary files that a launcher killed while writing left behind.
#include "core/app.hpp"

namespace kv {

// Removes the temporary siblings of dead processes from the folders the launcher writes to: the
// application-data folder with everything under it (the game folder included) except the
// instance folders, which belong to the game and the player; there only the modpack's "mods" and
// "config" are swept, and only of names in the launcher's current form. Also the private
// temporary folder and the executable's folder. Those of a launcher still running stay.
void remove_leftover_temporaries(App& app);

}  // namespace kv
