#include "core/temporary_leftovers.hpp"

#include <vector>

#include "platform/files.hpp"

namespace kv {

namespace {

using platform::TemporaryForms;

// The folders directly inside `folder`; links to folders are not followed.
std::vector<fs::path> subfolders(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind) && !it->is_symlink(kind)) found.push_back(it->path());
  }
  return found;
}

// Everything below `folder`, except the subfolder `apart`, which `sweep_apart` takes.
template <class SweepApart>
void sweep_except(const fs::path& folder, const fs::path& apart, SweepApart sweep_apart) {
  (void)platform::remove_dead_temporaries(folder, false);
  for (const fs::path& sub : subfolders(folder)) {
    if (sub == apart) sweep_apart();
    else (void)platform::remove_dead_temporaries(sub, true);
  }
}

// Each instance folder belongs to the game and the player (saves, resource packs, settings). The
// launcher writes only the modpack's "mods" and "config" there, which the game and the player
// write to as well: only the launcher's own current temporary form is taken from those two.
void sweep_instances(const fs::path& instances) {
  for (const fs::path& instance : subfolders(instances)) {
    for (const char* written : {"mods", "config"})
      (void)platform::remove_dead_temporaries(instance / written, true, TemporaryForms::current);
  }
}

}  // namespace

void remove_leftover_temporaries(App& app) {
  const fs::path game = game_dir(app);
  sweep_except(app_data_dir(app), game,
               [&] { sweep_except(game, game / kInstancesFolder, [&] { sweep_instances(game / kInstancesFolder); }); });
  const platform::Folders& folders = *app.services().folders;
  if (auto temp = folders.private_temp_dir()) (void)platform::remove_dead_temporaries(*temp, false);
  if (auto executable = folders.executable_path(); executable && executable->has_parent_path())
    (void)platform::remove_dead_temporaries(executable->parent_path(), false);
}

}  // namespace kv
