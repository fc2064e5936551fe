// The OpenGL renderer that windows on the X display would get, asked before the GUI starts.
#pragma once

#include <string>

// GL_RENDERER of a GLX context made current on a 1x1 pbuffer of the display that DISPLAY
// names, as Qt's xcb platform would create it; empty when there is no display, no GLX or no
// context. Everything it opens is closed again before it returns.
std::string ProbeGLRenderer();
