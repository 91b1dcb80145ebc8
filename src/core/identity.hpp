#pragma once
// The identity mode: asked with its own argument, the program says who it is (its identifier and
// its version) and ends at once, before anything else of it runs: no window, no store, no log,
// no network. A downloaded launcher is started so before it may replace the running one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr const char* kIdentityArgument = "--identity";

// Exactly the program's path and kIdentityArgument; every other argument list starts as before.
bool asks_identity(const std::vector<std::string>& args);

// "community.kelvaron.launcher <version>" and a line end.
std::string identity_answer();

// Writes the answer to standard output; the exit code (0, or 1 when it could not be written).
int print_identity();

// The version in an identity answer of this launcher; nullopt for any other text.
std::optional<std::string> answered_version(std::string_view output);

}  // namespace kv
