#pragma once

namespace kv::platform::qt {

// On a GL driver that draws on the CPU, Qt would also present every frame of the web view through
// it: the engine's frame (already drawn in software) uploaded as a texture, drawn into the view's
// own framebuffer, composed into the window and read back for the display, several passes over
// the whole window by shaders running on the CPU, sixty times a second while anything moves.
// Qt's raster scene graph puts the same frame on screen with a copy.
//
// The web engine takes whether it has GL (WebGL: the 3D skin preview) from the scene graph's
// choice when its first profile is made, so this must run after that and before the first view.
// A scene graph backend the user chose is left as it is.
void present_views_in_software();

}  // namespace kv::platform::qt
