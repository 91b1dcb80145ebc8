/*
 * Each function joins a fixed name onto the application-data or resource folder; nothing on disk
 * is checked or created here.
 */
#include "personalisation/folders.hpp"

namespace kv {

fs::path skins_dir(App& app) { return app_data_dir(app) / "skins"; }
fs::path default_skin_path(App& app) { return resource_dir(app) / "skins" / "default.png"; }
fs::path backgrounds_dir(App& app) { return app_data_dir(app) / "backgrounds"; }
fs::path resource_backgrounds_dir(App& app) { return resource_dir(app) / "backgrounds"; }
fs::path workshop_path(App& app) { return app_data_dir(app) / "workshop.json"; }

}  // namespace kv
