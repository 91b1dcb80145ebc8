#pragma once
// The numbered stores that the store_saver program writes one after another, and how a test
// tells which of them a file holds.
#include <cstdint>
#include <optional>
#include <string>

#include "core/store_shape.hpp"

namespace kv::test {

// The account token of every version; it must never stand in a file in the clear.
inline const std::string kSavedToken = "crash-token-5b1e0c7a9d";

// Version `n`: its number in several members, and a size that changes from one to the next so
// that a kill can fall anywhere in writes of different lengths.
inline StoreShape saved_version(std::uint64_t n) {
  StoreShape store = empty_store();
  store.settings.nickname = "player-" + std::to_string(n);
  store.settings.jvmArgs = std::string(n % 997 * 7, 'x');
  store.settings.memoryMb = static_cast<std::uint32_t>(n % 65536);
  for (std::uint64_t i = 0; i < n % 5; ++i)
    store.backgrounds.push_back({"u:" + std::to_string(i), "Фон " + std::to_string(n), "/p/" + std::to_string(i) + ".png"});
  store.lastVersion = "1.21." + std::to_string(n);
  store.lastServer = "create";
  store.auth = AuthState{kSavedToken, "Steve", "uuid-" + std::to_string(n)};
  return store;
}

// The number of the version a store claims to be, if it names one.
inline std::optional<std::uint64_t> saved_version_number(const StoreShape& store) {
  const std::string prefix = "player-";
  if (store.settings.nickname.rfind(prefix, 0) != 0) return std::nullopt;
  try {
    return std::stoull(store.settings.nickname.substr(prefix.size()));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace kv::test
