#include "core/temporary_leftovers.hpp"

#include "platform/files.hpp"

namespace kv {

void remove_leftover_temporaries(App& app) {
  (void)platform::remove_dead_temporaries(app_data_dir(app), true);
  const platform::Folders& folders = *app.services().folders;
  if (auto temp = folders.private_temp_dir()) (void)platform::remove_dead_temporaries(*temp, false);
  if (auto executable = folders.executable_path(); executable && executable->has_parent_path())
    (void)platform::remove_dead_temporaries(executable->parent_path(), false);
}

}  // namespace kv
