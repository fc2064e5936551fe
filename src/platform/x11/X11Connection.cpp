// Qt's xcb connection, the keyboard map and the key table of the X11 layer.
#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <algorithm>

#include "platform/user32.h"
#include "platform/x11/X11Keys.h"

XConnection X11Display() {
  XConnection d;
  auto* x11 =
      qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return d;
  d.conn = x11->connection();
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d.conn));
  if (it.rem > 0) d.root = it.data->root;
  return d;
}

const std::vector<VkKeysym>& X11KeyTable() {
  static const std::vector<VkKeysym> table = [] {
    std::vector<VkKeysym> t = {
        {VK_TAB, {0xff09, 0xfe20}}, {VK_ESCAPE, {0xff1b, 0}},   {VK_SPACE, {0x0020, 0}},
        {VK_DELETE, {0xffff, 0}},   {VK_LWIN, {0xffeb, 0}},     {VK_RWIN, {0xffec, 0}},
        {VK_APPS, {0xff67, 0}},     {0x08, {0xff08, 0}},        {0x0D, {0xff0d, 0}},
        {0x2D, {0xff63, 0}},        {0x24, {0xff50, 0}},        {0x23, {0xff57, 0}},
        {0x21, {0xff55, 0}},        {0x22, {0xff56, 0}},        {0x25, {0xff51, 0}},
        {0x26, {0xff52, 0}},        {0x27, {0xff53, 0}},        {0x28, {0xff54, 0}},
        {0x2C, {0xff61, 0}},        {VK_LSHIFT, {0xffe1, 0}},   {VK_RSHIFT, {0xffe2, 0}},
        {VK_LCONTROL, {0xffe3, 0}}, {VK_RCONTROL, {0xffe4, 0}}, {VK_LMENU, {0xffe9, 0}},
        {VK_RMENU, {0xffea, 0}},
    };
    for (int i = 0; i < 24; ++i)
      t.push_back({VK_F1 + i, {static_cast<std::uint32_t>(0xffbe + i), 0}});
    for (int i = 0; i < 26; ++i) t.push_back({0x41 + i, {static_cast<std::uint32_t>(0x61 + i), 0}});
    for (int i = 0; i < 10; ++i) t.push_back({0x30 + i, {static_cast<std::uint32_t>(0x30 + i), 0}});
    return t;
  }();
  return table;
}

bool KeyboardMap::load(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  minCode = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  // Both questions go out before either answer is awaited: one round trip.
  auto kmCookie = xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count));
  auto mmCookie = xcb_get_modifier_mapping(c);
  auto km = XOwn(xcb_get_keyboard_mapping_reply(c, kmCookie, nullptr));
  auto mm = XOwn(xcb_get_modifier_mapping_reply(c, mmCookie, nullptr));
  if (!km || !mm) return false;
  perCode = km->keysyms_per_keycode;
  const xcb_keysym_t* s = xcb_get_keyboard_mapping_keysyms(km.get());
  syms.assign(s, s + xcb_get_keyboard_mapping_keysyms_length(km.get()));
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mm.get());
  modifierCodes.assign(8, {});
  for (int m = 0; m < 8; ++m) {
    for (int k = 0; k < mm->keycodes_per_modifier; ++k) {
      xcb_keycode_t code = codes[m * mm->keycodes_per_modifier + k];
      if (code != 0) modifierCodes[m].push_back(code);
    }
  }
  return true;
}

std::vector<xcb_keycode_t> KeyboardMap::codesFor(xcb_keysym_t sym) const {
  std::vector<xcb_keycode_t> out;
  if (sym == 0 || perCode == 0) return out;
  for (size_t i = 0; i < syms.size(); ++i) {
    if (syms[i] == sym) {
      auto code = static_cast<xcb_keycode_t>(minCode + i / perCode);
      if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
    }
  }
  return out;
}

std::uint16_t KeyboardMap::maskOf(std::initializer_list<xcb_keysym_t> wanted) const {
  std::uint16_t mask = 0;
  for (xcb_keysym_t sym : wanted) {
    for (xcb_keycode_t code : codesFor(sym)) {
      for (int m = 0; m < 8; ++m) {
        const auto& v = modifierCodes[m];
        if (std::find(v.begin(), v.end(), code) != v.end())
          mask |= static_cast<std::uint16_t>(1u << m);
      }
    }
  }
  return mask;
}
