// The GLX probe: its own Xlib connection, a pbuffer context, the renderer string, all gone
// again before the application object opens the connection it keeps.
#include "platform/x11/GLRendererProbe.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

// Xlib's default error handler ends the process; a refused GLX request only means no GL here.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::string ProbeGLRenderer() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {};
  std::string renderer;
  int errorBase = 0;
  int eventBase = 0;
  if (glXQueryExtension(display, &errorBase, &eventBase)) {
    const auto previous = XSetErrorHandler(ignoreError);
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs != nullptr && count > 0) {
      const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
      const GLXPbuffer pbuffer = glXCreatePbuffer(display, configs[0], size);
      const GLXContext context =
          glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
      if (pbuffer != 0 && context != nullptr &&
          glXMakeContextCurrent(display, pbuffer, pbuffer, context)) {
        if (const GLubyte* name = glGetString(GL_RENDERER))
          renderer = reinterpret_cast<const char*>(name);
        glXMakeContextCurrent(display, None, None, nullptr);
      }
      if (context != nullptr) glXDestroyContext(display, context);
      if (pbuffer != 0) glXDestroyPbuffer(display, pbuffer);
    }
    if (configs != nullptr) XFree(configs);
    XSync(display, False);
    XSetErrorHandler(previous);
  }
  XCloseDisplay(display);
  return renderer;
}
