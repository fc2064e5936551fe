// What the X11 layer tells beyond the user32 surface, for tests and figures.
#pragma once

#include <cstddef>

// The number of passive key grabs that the installed hook holds; 0 without a hook.
std::size_t X11KeyboardGrabCount();

struct X11KeyboardGrabFigures {
  std::size_t placed = 0;    // held on the server
  std::size_t pending = 0;   // sent, answer not yet collected
  std::size_t refused = 0;   // held by another client, tried again on a timer
  double lastCollectMs = 0;  // GUI-thread time of the last collection of answers
  double lastRegrabMs = 0;   // GUI-thread time of the last placing after a mapping change
};
// The installed hook's grabs; all zero without a hook.
X11KeyboardGrabFigures X11KeyboardGrabState();
