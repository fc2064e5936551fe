// What the X11 layer tells beyond the user32 surface, for tests and figures.
#pragma once

#include <cstddef>

// The number of passive key grabs that the installed hook holds; 0 without a hook.
std::size_t X11KeyboardGrabCount();
