// The user32 surface over X11, through Qt's own xcb connection.
//
// Topmost: the EWMH _NET_WM_STATE_ABOVE state, asked of the window manager; the window is
// never re-created. The low-level keyboard hook: X11 has no per-event desktop hook, but the
// filter is stateless, so installing it asks the filter which (key, Alt, Ctrl) events it
// swallows and places passive grabs on the root window for exactly those, under every mask
// of the other modifiers. The server then swallows them before any window sees them; every
// other key reaches its window untouched. The server drops a client's grabs when it
// disconnects, so a crashed client leaves no lock behind.
#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/user32.h"
#include "platform/x11/X11Layer.h"

namespace {

// X keysyms of the virtual keys that the layer knows; a key without one is never grabbed.
struct VkKeysym {
  int vk;
  std::uint32_t keysyms[2];
};

std::vector<VkKeysym> keyTable() {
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
}

constexpr std::uint32_t kAltL = 0xffe9, kAltR = 0xffea, kMetaL = 0xffe7, kMetaR = 0xffe8;
constexpr std::uint32_t kControlL = 0xffe3, kControlR = 0xffe4;

struct XConnection {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
};

XConnection display() {
  XConnection d;
  auto* x11 =
      qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return d;
  d.conn = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(d.conn);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  if (it.rem > 0) d.root = it.data->root;
  return d;
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
Reply<T> own(T* p) {
  return Reply<T>(p, &std::free);
}

// The keyboard as the server maps it: keysyms of every keycode, and modifier bits.
struct KeyboardMap {
  xcb_keycode_t minCode = 0;
  int perCode = 0;
  std::vector<xcb_keysym_t> syms;
  std::vector<std::vector<xcb_keycode_t>> modifierCodes;  // Per modifier bit 0..7.

  bool load(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    minCode = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto km = own(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
    if (!km) return false;
    perCode = km->keysyms_per_keycode;
    const xcb_keysym_t* s = xcb_get_keyboard_mapping_keysyms(km.get());
    syms.assign(s, s + xcb_get_keyboard_mapping_keysyms_length(km.get()));
    auto mm = own(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!mm) return false;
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

  std::vector<xcb_keycode_t> codesFor(xcb_keysym_t sym) const {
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

  // The modifier bits on which any keycode carrying one of syms sits.
  uint16_t maskOf(std::initializer_list<xcb_keysym_t> wanted) const {
    uint16_t mask = 0;
    for (xcb_keysym_t sym : wanted) {
      for (xcb_keycode_t code : codesFor(sym)) {
        for (int m = 0; m < 8; ++m) {
          const auto& v = modifierCodes[m];
          if (std::find(v.begin(), v.end(), code) != v.end())
            mask |= static_cast<uint16_t>(1u << m);
        }
      }
    }
    return mask;
  }
};

struct Grab {
  xcb_keycode_t code;
  uint16_t mods;
  bool operator<(const Grab& o) const { return std::pair(code, mods) < std::pair(o.code, o.mods); }
};

// While the layer asks the filter what it swallows, GetKeyState answers from here.
bool g_probing = false;
bool g_probeCtrl = false;

std::set<Grab> grabsFor(HOOKPROC proc, const KeyboardMap& map) {
  uint16_t alt = map.maskOf({kAltL, kAltR});
  if (alt == 0) alt = XCB_MOD_MASK_1;
  // Meta often shares Alt's bit; if it has its own, it is not Alt.
  const uint16_t ctrl = XCB_MOD_MASK_CONTROL;
  const uint16_t all = 0xFF;
  const uint16_t others = static_cast<uint16_t>(all & ~(alt | ctrl));
  std::vector<uint16_t> otherMasks;
  for (uint16_t s = others;; s = static_cast<uint16_t>((s - 1) & others)) {
    otherMasks.push_back(s);
    if (s == 0) break;
  }

  std::set<Grab> grabs;
  g_probing = true;
  for (const VkKeysym& key : keyTable()) {
    for (int withAlt = 0; withAlt < 2; ++withAlt) {
      for (int withCtrl = 0; withCtrl < 2; ++withCtrl) {
        g_probeCtrl = withCtrl != 0;
        KBDLLHOOKSTRUCT event{static_cast<DWORD>(key.vk), 0, withAlt ? LLKHF_ALTDOWN : 0u, 0, 0};
        const WPARAM message = withAlt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        if (proc(HC_ACTION, message, reinterpret_cast<LPARAM>(&event)) == 0) continue;
        const auto base = static_cast<uint16_t>((withAlt ? alt : 0) | (withCtrl ? ctrl : 0));
        for (xcb_keysym_t sym : key.keysyms) {
          for (xcb_keycode_t code : map.codesFor(sym)) {
            for (uint16_t other : otherMasks)
              grabs.insert({code, static_cast<uint16_t>(base | other)});
          }
        }
      }
    }
  }
  g_probing = false;
  return grabs;
}

class KeyEventFilter;

struct Hook {
  HOOKPROC proc = nullptr;
  std::vector<Grab> grabs;
};

std::unique_ptr<Hook> g_hook;
KeyEventFilter* g_filter = nullptr;

void ungrabAll(xcb_connection_t* c, xcb_window_t root, const std::vector<Grab>& grabs) {
  for (const Grab& g : grabs) xcb_ungrab_key(c, g.code, root, g.mods);
  xcb_flush(c);
}

// Places every grab with a checked request; all of them or none.
bool placeGrabs(const XConnection& d, const std::set<Grab>& wanted, std::vector<Grab>& placed) {
  std::vector<std::pair<Grab, xcb_void_cookie_t>> cookies;
  cookies.reserve(wanted.size());
  for (const Grab& g : wanted) {
    cookies.emplace_back(g, xcb_grab_key_checked(d.conn, 0, d.root, g.mods, g.code,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool ok = true;
  placed.clear();
  for (auto& [g, cookie] : cookies) {
    if (auto err = own(xcb_request_check(d.conn, cookie))) {
      ok = false;
    } else {
      placed.push_back(g);
    }
  }
  if (!ok) {
    ungrabAll(d.conn, d.root, placed);
    placed.clear();
  }
  return ok;
}

bool installGrabs(Hook& hook) {
  XConnection d = display();
  if (d.conn == nullptr) return false;
  KeyboardMap map;
  if (!map.load(d.conn)) return false;
  return placeGrabs(d, grabsFor(hook.proc, map), hook.grabs);
}

// Swallows what our grabs deliver to us, hides the focus changes that a grab causes from
// the page, and follows keyboard mapping changes.
class KeyEventFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = ev->response_type & 0x7f;
    if (!g_hook) return false;
    switch (kind) {
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE: {
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
        return k->event == display().root;
      }
      case XCB_FOCUS_IN:
      case XCB_FOCUS_OUT: {
        auto* f = reinterpret_cast<xcb_focus_in_event_t*>(ev);
        return f->mode == XCB_NOTIFY_MODE_GRAB || f->mode == XCB_NOTIFY_MODE_UNGRAB;
      }
      case XCB_MAPPING_NOTIFY: {
        auto* m = reinterpret_cast<xcb_mapping_notify_event_t*>(ev);
        if (m->request == XCB_MAPPING_KEYBOARD || m->request == XCB_MAPPING_MODIFIER) regrab();
        return false;
      }
      default:
        return false;
    }
  }

 private:
  static void regrab() {
    XConnection d = display();
    if (d.conn == nullptr || !g_hook) return;
    ungrabAll(d.conn, d.root, g_hook->grabs);
    g_hook->grabs.clear();
    installGrabs(*g_hook);
  }
};

void ensureFilter() {
  if (g_filter != nullptr || QCoreApplication::instance() == nullptr) return;
  static KeyEventFilter filter;
  g_filter = &filter;
  QCoreApplication::instance()->installNativeEventFilter(g_filter);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto r = own(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

bool keycodeDown(const uint8_t keys[32], xcb_keycode_t code) {
  return (keys[code / 8] & (1u << (code % 8))) != 0;
}

}  // namespace

HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD) {
  if (idHook != WH_KEYBOARD_LL || lpfn == nullptr || g_hook) return nullptr;
  auto hook = std::make_unique<Hook>();
  hook->proc = lpfn;
  if (!installGrabs(*hook)) return nullptr;
  ensureFilter();
  g_hook = std::move(hook);
  return reinterpret_cast<HHOOK>(g_hook.get());
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
  if (!g_hook || hhk != reinterpret_cast<HHOOK>(g_hook.get())) return 0;
  XConnection d = display();
  if (d.conn != nullptr) ungrabAll(d.conn, d.root, g_hook->grabs);
  g_hook.reset();
  return 1;
}

LRESULT WINAPI CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

SHORT WINAPI GetKeyState(int nVirtKey) {
  const bool ctrl = nVirtKey == VK_CONTROL || nVirtKey == VK_LCONTROL || nVirtKey == VK_RCONTROL;
  if (g_probing) return static_cast<SHORT>(ctrl && g_probeCtrl ? 0x8000 : 0);
  XConnection d = display();
  if (d.conn == nullptr) return 0;
  auto keymap = own(xcb_query_keymap_reply(d.conn, xcb_query_keymap(d.conn), nullptr));
  if (!keymap) return 0;
  KeyboardMap map;
  if (!map.load(d.conn)) return 0;
  std::vector<xcb_keysym_t> syms;
  if (ctrl) {
    if (nVirtKey != VK_RCONTROL) syms.push_back(kControlL);
    if (nVirtKey != VK_LCONTROL) syms.push_back(kControlR);
  } else {
    for (const VkKeysym& k : keyTable()) {
      if (k.vk == nVirtKey) syms.assign(std::begin(k.keysyms), std::end(k.keysyms));
    }
  }
  for (xcb_keysym_t s : syms) {
    for (xcb_keycode_t code : map.codesFor(s)) {
      if (keycodeDown(keymap->keys, code)) return static_cast<SHORT>(0x8000);
    }
  }
  return 0;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int, int, int, int, UINT) {
  XConnection d = display();
  const auto window = static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(hWnd));
  if (d.conn == nullptr || window == 0) return 0;
  const bool above = hWndInsertAfter == HWND_TOPMOST;
  if (!above && hWndInsertAfter != HWND_NOTOPMOST) return 0;
  const xcb_atom_t state = atom(d.conn, "_NET_WM_STATE");
  const xcb_atom_t stateAbove = atom(d.conn, "_NET_WM_STATE_ABOVE");
  if (state == XCB_ATOM_NONE || stateAbove == XCB_ATOM_NONE) return 0;

  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = state;
  ev.data.data32[0] = above ? 1u : 0u;  // _NET_WM_STATE_ADD / _REMOVE
  ev.data.data32[1] = stateAbove;
  ev.data.data32[2] = 0;
  ev.data.data32[3] = 1;  // A normal application asks.
  xcb_send_event(d.conn, 0, d.root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(d.conn);
  return 1;
}

HMODULE WINAPI GetModuleHandleW(const wchar_t*) {
  // The executable itself; X11 needs no module, only a non-null handle.
  static char self;
  return reinterpret_cast<HMODULE>(&self);
}

std::size_t X11KeyboardGrabCount() { return g_hook ? g_hook->grabs.size() : 0; }
