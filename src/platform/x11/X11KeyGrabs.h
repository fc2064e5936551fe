// The passive key grabs that stand in for the low-level keyboard hook on X11.
//
// The filter is stateless, so installing it asks the filter which (key, Alt, Ctrl) events
// it swallows and grabs exactly those on the root window: a key swallowed whatever the
// modifiers is one grab with AnyModifier, a key swallowed only with Alt or Ctrl is grabbed
// under every mask of the other modifiers. Each grab stands on its own: the requests go
// out at once and their answers are collected later from the event loop, a grab that
// another client holds is retried on a short timer until it is placed, and a keyboard
// mapping change places the set again in the same way. So the GUI thread never waits for
// the server, and the filter is never counted as installed with a grab missing and no
// retry running.
//
// The grabs freeze the keyboard when they activate. The layer then looks at each further
// key event while the swallowed key is held: more of the swallowed key and other
// swallowed events stay with it, any other event is replayed to its window and ends the
// grab. So the D of Super+D and every modifier's press and release reach their window,
// as they do past the Windows hook.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "platform/user32.h"
#include "platform/x11/X11Connection.h"

class QTimer;

struct Grab {
  xcb_keycode_t code;
  std::uint16_t mods;  // XCB_MOD_MASK_ANY for every mask.
  bool operator<(const Grab& o) const { return code != o.code ? code < o.code : mods < o.mods; }
};

class KeyGrabs {
 public:
  KeyGrabs();
  ~KeyGrabs();

  // Computes the grabs that proc needs and sends them. False when nothing can be placed:
  // no X connection or no keyboard map.
  bool install(HOOKPROC proc);
  // Releases every grab of the hook at once (and a grab that a held key activated).
  void remove();
  // The keyboard map changed: the set is computed and placed again from the event loop.
  void mappingChanged();
  // A key event on the root window, where only our grabs report. Always swallowed.
  void onGrabbedKey(const xcb_key_press_event_t* event);

  std::size_t placed() const { return count(State::Placed); }
  std::size_t pending() const { return count(State::Pending); }
  std::size_t refused() const { return count(State::Refused); }
  // GUI-thread time of the last collection of answers, in milliseconds.
  double lastCollectMs() const { return m_lastCollectMs; }
  // GUI-thread time of the last placing after a mapping change, in milliseconds.
  double lastRegrabMs() const { return m_lastRegrabMs; }

  // While the layer asks the filter what it swallows, GetKeyState answers from here.
  static bool probing(bool* ctrlDown);

 private:
  enum class State { Pending, Placed, Refused };
  struct Batch {
    std::vector<std::pair<Grab, xcb_void_cookie_t>> grabs;
    xcb_get_input_focus_cookie_t marker{};
  };

  std::map<Grab, State> wantedGrabs(const KeyboardMap& map) const;
  void send(const std::vector<Grab>& grabs);
  void collect();
  void retry();
  void regrab();
  bool swallows(xcb_keycode_t code, std::uint16_t state) const;
  std::size_t count(State s) const;
  void allow(std::uint8_t mode, xcb_timestamp_t time);

  HOOKPROC m_proc = nullptr;
  XConnection m_display;
  KeyboardMap m_map;
  bool m_mapValid = false;
  std::uint16_t m_altMask = 0;
  std::map<Grab, State> m_grabs;
  std::vector<Batch> m_batches;
  std::unique_ptr<QTimer> m_collectTimer;
  std::unique_ptr<QTimer> m_retryTimer;
  std::unique_ptr<QTimer> m_regrabTimer;
  // The keycode whose passive grab is active (the keyboard frozen), 0 when none.
  xcb_keycode_t m_held = 0;
  double m_lastCollectMs = 0;
  double m_lastRegrabMs = 0;
};
