// What lock mode costs the GUI thread on a real X server: LockOn and LockOff on a shown
// window through the X11 layer, the later collection of the grabs' answers, the same with
// a key held by another client, and the placing after a keyboard mapping change. Prints
// medians over many runs and the grab counts. Run under Xvfb (scripts/bench.sh does).
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "lock/LockMode.h"
#include "platform/x11/X11Layer.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the event loop until cond holds or two seconds have passed.
bool spinUntil(const std::function<bool()>& cond) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return cond();
}

bool settled() { return X11KeyboardGrabState().pending == 0; }

// A second client on the same server, to hold a key or change the keyboard map.
struct OtherClient {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  ~OtherClient() { xcb_disconnect(c); }

  xcb_keycode_t codeOf(xcb_keysym_t sym) {
    const xcb_setup_t* s = xcb_get_setup(c);
    auto* km = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, s->min_keycode, s->max_keycode - s->min_keycode + 1),
        nullptr);
    xcb_keycode_t code = 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km);
    for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(km) && code == 0; ++i) {
      if (syms[i] == sym)
        code = static_cast<xcb_keycode_t>(s->min_keycode + i / km->keysyms_per_keycode);
    }
    std::free(km);
    return code;
  }
  void grab(xcb_keycode_t code) {
    std::free(xcb_request_check(c, xcb_grab_key_checked(c, 0, root, XCB_MOD_MASK_ANY, code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
  }
  // Gives the highest keycode a keysym of its own or takes it away again: a mapping change
  // that no grab of the filter depends on.
  void remapSpare(bool on) {
    const xcb_keycode_t code = xcb_get_setup(c)->max_keycode;
    const xcb_keysym_t sym = on ? 0x1008ff2f : 0;  // XF86Sleep
    xcb_change_keyboard_mapping(c, 1, code, 1, &sym);
    xcb_flush(c);
  }
};

struct Figures {
  std::vector<double> on, collect, off;
  X11KeyboardGrabFigures last;
};

Figures lockCycles(int runs) {
  Figures f;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    LockOn();
    f.on.push_back(msSince(t));
    spinUntil(settled);
    f.last = X11KeyboardGrabState();
    f.collect.push_back(f.last.lastCollectMs);
    t = Clock::now();
    LockOff();
    f.off.push_back(msSince(t));
    QCoreApplication::processEvents();
  }
  return f;
}

void print(const char* what, const Figures& f) {
  std::printf(
      "%-34s LockOn %.3f ms, answers collected %.3f ms, LockOff %.3f ms (medians of %zu);"
      " grabs placed %zu, refused %zu\n",
      what, median(f.on), median(f.collect), median(f.off), f.on.size(), f.last.placed,
      f.last.refused);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QWindow window;
  window.resize(320, 200);
  window.show();
  TFormStyleProperty style([&window] { return reinterpret_cast<HWND>(window.winId()); });
  LockWindowStyle = &style;
  spinUntil([&window] { return window.isExposed(); });
  const int runs = argc > 1 ? std::atoi(argv[1]) : 50;

  print("free keyboard:", lockCycles(runs));

  {
    // Another client holds F9 under every modifier and Alt+Tab's Tab: those are refused
    // and retried, everything else is placed.
    OtherClient other;
    other.grab(other.codeOf(0xffc6));
    other.grab(other.codeOf(0xff09));
    print("F9 and Tab held by another client:", lockCycles(runs));
  }

  {
    OtherClient other;
    LockOn();
    spinUntil(settled);
    std::vector<double> regrab;
    for (int i = 0; i < runs; ++i) {
      other.remapSpare(i % 2 == 0);
      const double before = X11KeyboardGrabState().lastRegrabMs;
      spinUntil([before] {
        const auto s = X11KeyboardGrabState();
        return s.lastRegrabMs != before && s.pending == 0;
      });
      regrab.push_back(X11KeyboardGrabState().lastRegrabMs);
    }
    const auto s = X11KeyboardGrabState();
    std::printf("%-34s placing again %.3f ms (median of %zu); grabs placed %zu\n",
                "keyboard mapping change:", median(regrab), regrab.size(), s.placed);
    LockOff();
  }
  LockWindowStyle = nullptr;
  return 0;
}
