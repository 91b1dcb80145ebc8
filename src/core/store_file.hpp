#pragma once
// Loading, repairing and saving "launcher.json".
#include <filesystem>

#include "core/app.hpp"
#include "core/store_shape.hpp"

namespace kv {

// The stored store with its token made plain again, or nullopt when the file is unusable.
// A token that cannot be unprotected leaves the account empty and held sealed for the next save.
std::optional<StoreShape> load_store(const std::filesystem::path& path, platform::DataProtection& protection);

// The start-up repairs, in their order.
void repair_store(StoreShape& store);

// The pretty form written to "launcher.json", the token protected.
std::string store_file_text(const StoreShape& store, platform::DataProtection& protection);

// Writes the store; failures are ignored (memory stays authoritative). A file there that could
// not be loaded is first kept as "launcher.json.<ms>.bak".
void save_store(App& app, const std::filesystem::path& path, const StoreShape& store);

// Applies `change` to the shared store and saves the result to "launcher.json" before the lock
// is let go, so that the file always follows the changes in their order.
template <class Change>
void update_store(App& app, Change&& change) {
  auto store = app.state().store.lock();
  change(*store);
  save_store(app, store_path(app), *store);
}

// An account held sealed since the load (a keyring still starting then) is tried once more:
// opened, it is the stored account again. The keyring is asked outside the store lock.
void reopen_held_account(App& app);

// The start-up hook: leftover temporary files removed, load (or the empty store), repair,
// register the shared state.
void setup_app(App& app);

}  // namespace kv
