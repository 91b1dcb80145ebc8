/*
 * Reads the OpenGL renderer string through a throwaway context made current on an offscreen
 * surface, releasing the context before returning.
 */
#include "platform/qt/gl_renderer.hpp"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace kv::platform::qt {

std::string gl_renderer_name() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  // Any failing step gives an empty name before any GL function is called.
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  context.doneCurrent();
  return renderer;
}

}  // namespace kv::platform::qt
