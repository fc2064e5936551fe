// How many passive key grabs lock mode's filter places on a real X server: the X11 layer
// installs the filter, waits for the server's answers, prints the count, and removes the
// filter again. Exits 1 when another client holds some of the keys.
#include <QElapsedTimer>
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
    std::printf("lock mode's filter could not be installed (no X keyboard)\n");
    return 1;
  }
  QElapsedTimer t;
  t.start();
  while (X11KeyboardGrabState().pending > 0 && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const X11KeyboardGrabFigures f = X11KeyboardGrabState();
  std::printf("lock mode places %zu passive key grabs on the root window", f.placed);
  if (f.refused > 0) std::printf("; %zu are held by another client", f.refused);
  std::printf("\n");
  UnhookWindowsHookEx(hook);
  return f.refused > 0 || f.pending > 0 ? 1 : 0;
}
