// The client's GUI platform: lock mode is built on X11, so the client runs on Qt's xcb
// platform whatever other platform plugins are installed.
#pragma once

#include <string>

// Call before the application object is created. Picks the xcb platform unless the
// environment names one; returns the text to show when it names another, else "".
std::string SelectX11Platform();
