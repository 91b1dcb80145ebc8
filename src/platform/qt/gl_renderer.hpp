#pragma once
#include <string>

namespace kv::platform::qt {

// The renderer name (GL_RENDERER) of the OpenGL driver the application's windows draw with, read
// from a context of its own on an offscreen surface; empty when no such context can be made.
// Needs the application object.
std::string gl_renderer_name();

}  // namespace kv::platform::qt
