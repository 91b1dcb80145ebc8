#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

// The variable from which the web engine reads its Chromium switches at start.
inline constexpr const char* kChromiumFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// The Chromium switches the launcher's web view always needs: without the first, Chromium's
// block list keeps WebGL (the 3D skin preview) off on software GL such as Mesa's llvmpipe.
inline constexpr std::string_view kRequiredChromiumFlags[] = {"--ignore-gpu-blocklist"};

// `flags` (a blank-separated switch list) with `flag` appended unless a switch of that name is
// already there (with or without a value); the user's own switches are kept as they stand.
std::string with_chromium_flag(std::string_view flags, std::string_view flag);

// Adds the required switches to the environment variable; must run before the web engine starts.
void require_chromium_flags();

}  // namespace kv::platform
