#pragma once
// What the program calls itself wherever it must say so: its version and its identifier.

namespace kv {

inline constexpr const char* kLauncherVersion = "1.4.45";
// Names the per-user application-data folder.
inline constexpr const char* kAppIdentifier = "community.kelvaron.launcher";

// The version this executable was built as: kLauncherVersion, defined alone in its own file so
// that a test build can link another one in its place.
const char* launcher_version();

}  // namespace kv
