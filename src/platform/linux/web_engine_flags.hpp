#pragma once
#include <span>
#include <string>
#include <string_view>

namespace kv::platform {

// The variable from which the web engine reads its Chromium switches at start.
inline constexpr const char* kChromiumFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// The Chromium switches the launcher's web view always needs: without the first, Chromium's
// block list keeps WebGL (the 3D skin preview) off on software GL such as Mesa's llvmpipe.
inline constexpr std::string_view kRequiredChromiumFlags[] = {"--ignore-gpu-blocklist"};

// Past the block list, a software GL driver would also rasterise and composite every frame of
// the page through OpenGL, compiling its shaders first: seconds of CPU before the first frame and
// far more per frame than Chromium's own software compositor. WebGL still runs on the driver.
inline constexpr std::string_view kSoftwareGlChromiumFlags[] = {"--disable-gpu-compositing",
                                                                "--disable-gpu-rasterization"};

// Whether an OpenGL renderer name (GL_RENDERER) is a driver drawing on the CPU: Mesa's llvmpipe
// and softpipe (also under zink) and its old software rasterizer, and SwiftShader. An empty name
// (no GL at all) is not one: nothing is changed for it.
bool is_software_gl_renderer(std::string_view renderer);

// `flags` (a blank-separated switch list) with `flag` appended unless the user already decided
// it: a switch of that name is there (with or without a value), or its opposite (--enable-x for
// --disable-x and back). The user's own switches are kept as they stand.
std::string with_chromium_flag(std::string_view flags, std::string_view flag);

// Adds `flags` to the environment variable; must run before the web engine starts.
void require_chromium_flags(std::span<const std::string_view> flags = kRequiredChromiumFlags);

// Mesa's llvmpipe compiles shaders (Qt's own and the engine's) with LLVM, by default optimising
// each one: most of a software-GL start. Mesa reads this variable once, when the process first
// loads the driver, so it must be set before the application object (which does that) and before
// it is known which driver that is; only Mesa's LLVM-based software paths read it.
inline constexpr const char* kShaderCompileVariable = "GALLIVM_PERF";
inline constexpr const char* kQuickShaderCompiles = "nopt";

// Sets the variable for the start unless the user set it; true when it did.
bool begin_quick_shader_compiles();
// Once the driver has been loaded: takes the variable out again (when `begun`), so that programs
// the launcher starts, the game first of all, compile their shaders as they would anyway.
void end_quick_shader_compiles(bool begun);

}  // namespace kv::platform
