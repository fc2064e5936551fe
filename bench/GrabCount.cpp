// How many passive key grabs lock mode's filter places on a real X server: the X11 layer
// installs the filter once, the count is printed, and the filter is removed again.
#include <QGuiApplication>
#include <cstdio>

#include "lock/KeyboardFilter.h"
#include "platform/user32.h"
#include "platform/x11/X11Layer.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardFilterProc, GetModuleHandleW(nullptr), 0);
  if (hook == nullptr) {
    std::printf("lock mode's filter could not be placed (another client holds one of its keys)\n");
    return 1;
  }
  std::printf("lock mode places %zu passive key grabs on the root window\n",
              X11KeyboardGrabCount());
  UnhookWindowsHookEx(hook);
  return 0;
}
