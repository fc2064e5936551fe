// Qt's own xcb connection and the small helpers that the X11 layer shares.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

struct XConnection {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  explicit operator bool() const { return conn != nullptr; }
};

// The GUI application's connection, or an empty one without an X11 platform.
XConnection X11Display();

template <typename T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
XReply<T> XOwn(T* p) {
  return XReply<T>(p, &std::free);
}

// The keyboard as the server maps it: the keysyms of every keycode and the keycodes of
// every modifier bit. Loaded once and again after each mapping change.
struct KeyboardMap {
  xcb_keycode_t minCode = 0;
  int perCode = 0;
  std::vector<xcb_keysym_t> syms;
  std::vector<std::vector<xcb_keycode_t>> modifierCodes;  // Per modifier bit 0..7.

  bool load(xcb_connection_t* c);
  std::vector<xcb_keycode_t> codesFor(xcb_keysym_t sym) const;
  // The modifier bits on which any keycode that carries one of the keysyms sits.
  std::uint16_t maskOf(std::initializer_list<xcb_keysym_t> wanted) const;
};
