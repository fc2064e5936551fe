// The user32 surface over X11, through Qt's own xcb connection.
//
// Topmost: the EWMH _NET_WM_STATE_ABOVE state, asked of the window manager; the window is
// never re-created, moved or focused. While it is topmost the layer watches the window
// manager's stacking list and asks for the window to be raised again when a window of
// another client that is not itself "above" has come over it (a dock that maps later, a
// window that asks to be raised), and asks such a window that is full-screen out of that
// state, since window managers stack full-screen windows over "above" ones. A topmost
// window is also on every desktop (sticky), and what would take it from view is undone as
// soon as the window manager announces it: a switch to another desktop is switched back, a
// minimised window is activated again and a shaded one unshaded.
//
// The low-level keyboard hook: passive key grabs on the root window (X11KeyGrabs.h). The
// server drops a client's grabs when it disconnects, so a crashed client leaves no lock
// behind.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/user32.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyGrabs.h"
#include "platform/x11/X11Keys.h"
#include "platform/x11/X11Layer.h"

namespace {

struct Atoms {
  xcb_atom_t state = XCB_ATOM_NONE;
  xcb_atom_t above = XCB_ATOM_NONE;
  xcb_atom_t stacking = XCB_ATOM_NONE;
  xcb_atom_t restack = XCB_ATOM_NONE;
  xcb_atom_t fullscreen = XCB_ATOM_NONE;
  xcb_atom_t layer = XCB_ATOM_NONE;
  xcb_atom_t sticky = XCB_ATOM_NONE;
  xcb_atom_t hidden = XCB_ATOM_NONE;
  xcb_atom_t shaded = XCB_ATOM_NONE;
  xcb_atom_t desktop = XCB_ATOM_NONE;
  xcb_atom_t currentDesktop = XCB_ATOM_NONE;
  xcb_atom_t activeWindow = XCB_ATOM_NONE;
  xcb_atom_t wmState = XCB_ATOM_NONE;
};

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t kIconicState = 3;

// Layers of the _WIN_LAYER request.
constexpr std::uint32_t kLayerNormal = 4;
constexpr std::uint32_t kLayerAboveDock = 10;

std::unique_ptr<KeyGrabs> g_grabs;
bool g_hooked = false;
Atoms g_atoms;
bool g_atomsLoaded = false;
std::uint8_t g_xkbFirstEvent = 0;
// Our window while it is asked to be topmost, 0 otherwise; and the stacking list that
// our last request to be raised answered, so that a window manager that cannot raise it
// further is not asked again and again.
xcb_window_t g_topmost = 0;
std::vector<xcb_window_t> g_stackingAsked;
// The desktop that was current when the window became topmost, to which a switch returns.
std::uint32_t g_homeDesktop = 0;

const Atoms& atoms(xcb_connection_t* c) {
  if (g_atomsLoaded) return g_atoms;
  const char* names[] = {"_NET_WM_STATE",
                         "_NET_WM_STATE_ABOVE",
                         "_NET_CLIENT_LIST_STACKING",
                         "_NET_RESTACK_WINDOW",
                         "_NET_WM_STATE_FULLSCREEN",
                         "_WIN_LAYER",
                         "_NET_WM_STATE_STICKY",
                         "_NET_WM_STATE_HIDDEN",
                         "_NET_WM_STATE_SHADED",
                         "_NET_WM_DESKTOP",
                         "_NET_CURRENT_DESKTOP",
                         "_NET_ACTIVE_WINDOW",
                         "WM_STATE"};
  constexpr int kCount = sizeof names / sizeof names[0];
  xcb_intern_atom_cookie_t cookies[kCount];
  for (int i = 0; i < kCount; ++i)
    cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
  xcb_atom_t* out[] = {&g_atoms.state,   &g_atoms.above,          &g_atoms.stacking,
                       &g_atoms.restack, &g_atoms.fullscreen,     &g_atoms.layer,
                       &g_atoms.sticky,  &g_atoms.hidden,         &g_atoms.shaded,
                       &g_atoms.desktop, &g_atoms.currentDesktop, &g_atoms.activeWindow,
                       &g_atoms.wmState};
  for (int i = 0; i < kCount; ++i) {
    auto r = XOwn(xcb_intern_atom_reply(c, cookies[i], nullptr));
    *out[i] = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }
  g_atomsLoaded = true;
  return g_atoms;
}

bool ownWindow(xcb_connection_t* c, xcb_window_t w) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  return (w & ~setup->resource_id_mask) == setup->resource_id_base;
}

// A property of 32-bit values (windows, atoms, cardinals), empty when it is absent.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop,
                                     xcb_atom_t type) {
  auto r = XOwn(xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 4096), nullptr));
  std::vector<std::uint32_t> out;
  if (!r || r->format != 32) return out;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  out.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
  return out;
}

void sendToRoot(const XConnection& d, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<std::uint32_t> data) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = type;
  int i = 0;
  for (std::uint32_t v : data) ev.data.data32[i++] = v;
  xcb_send_event(d.conn, 0, d.root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(d.conn);
}

// The window manager restacked something: if a window of another client that is not
// "above" itself lies over ours, ask for ours to be raised, once per stacking (a window
// manager that cannot raise it further is not asked again and again). A window
// manager keeps full-screen windows in a layer of their own over the "above" one (openbox
// while they have the focus), where no raise of ours reaches: such a window is asked out of
// its full-screen state instead, as a pager may ask, and falls back below ours, as a window
// that is not topmost stays below the topmost ones however large it is.
void keepAbove(const XConnection& d) {
  const Atoms& a = atoms(d.conn);
  const std::vector<xcb_window_t> stack = cardinals(d.conn, d.root, a.stacking, XCB_ATOM_WINDOW);
  auto self = std::find(stack.begin(), stack.end(), g_topmost);
  if (self == stack.end()) return;
  std::vector<std::pair<xcb_window_t, xcb_get_property_cookie_t>> states;
  for (auto it = self + 1; it != stack.end(); ++it) {
    if (!ownWindow(d.conn, *it))
      states.emplace_back(*it, xcb_get_property(d.conn, 0, *it, a.state, XCB_ATOM_ATOM, 0, 64));
  }
  bool covered = false;
  std::vector<xcb_window_t> fullscreen;
  for (const auto& [window, cookie] : states) {
    auto r = XOwn(xcb_get_property_reply(d.conn, cookie, nullptr));
    const auto* v = r ? static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get())) : nullptr;
    const int n = r && r->format == 32 ? xcb_get_property_value_length(r.get()) / 4 : 0;
    if (std::find(v, v + n, a.above) != v + n) continue;
    if (a.fullscreen != XCB_ATOM_NONE && std::find(v, v + n, a.fullscreen) != v + n)
      fullscreen.push_back(window);
    else
      covered = true;
  }
  if (!covered && fullscreen.empty()) {
    // On top again: the next window that comes over ours is answered even if the stacking
    // then repeats one already answered.
    g_stackingAsked.clear();
    return;
  }
  // _NET_WM_STATE_REMOVE of another client's window, asked as a pager does (source 2). Asked
  // at each stacking that shows it over ours: a window manager that grants it restacks, one
  // that refuses it has no stacking to announce, so this never feeds itself.
  for (xcb_window_t w : fullscreen) sendToRoot(d, w, a.state, {0, a.fullscreen, 0, 2, 0});
  if (!covered || stack == g_stackingAsked) return;
  g_stackingAsked = stack;
  // Source 2: a pager's request, which window managers honour without questions of focus.
  sendToRoot(d, g_topmost, a.restack, {2, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE, 0, 0});
}

// The desktop was switched while topmost: back to the one the window was made topmost on.
void keepDesktop(const XConnection& d) {
  const Atoms& a = atoms(d.conn);
  const auto current = cardinals(d.conn, d.root, a.currentDesktop, XCB_ATOM_CARDINAL);
  if (current.empty() || current[0] == g_homeDesktop) return;
  sendToRoot(d, d.root, a.currentDesktop, {g_homeDesktop, XCB_CURRENT_TIME, 0, 0, 0});
}

// The topmost window was minimised or shaded: shown again, as a pager would ask (source 2).
void keepShown(const XConnection& d) {
  const Atoms& a = atoms(d.conn);
  const auto state = cardinals(d.conn, g_topmost, a.state, XCB_ATOM_ATOM);
  const auto wm = cardinals(d.conn, g_topmost, a.wmState, a.wmState);
  const auto has = [&state](xcb_atom_t atom) {
    return atom != XCB_ATOM_NONE && std::find(state.begin(), state.end(), atom) != state.end();
  };
  if (has(a.shaded)) sendToRoot(d, g_topmost, a.state, {0, a.shaded, 0, 2, 0});
  if (has(a.hidden) || (!wm.empty() && wm[0] == kIconicState)) {
    // Mapping an iconic window asks for its normal state; activating also raises it.
    xcb_map_window(d.conn, g_topmost);
    sendToRoot(d, g_topmost, a.activeWindow, {2, XCB_CURRENT_TIME, 0, 0, 0});
  }
}

// Swallows what our grabs deliver to us, hides the focus changes that a grab causes from
// the page, follows keyboard mapping changes and keeps the topmost window on top.
class LayerEventFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = ev->response_type & 0x7f;
    if (g_xkbFirstEvent != 0 && kind == g_xkbFirstEvent) {
      // XKB's new-keyboard (0) and map (1) notifications; an XKB client such as Qt gets
      // no core MappingNotify for a new keyboard.
      if (ev->pad0 <= 1 && g_grabs) g_grabs->mappingChanged();
      return false;
    }
    switch (kind) {
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE: {
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (!g_hooked || k->event != X11Display().root) return false;
        g_grabs->onGrabbedKey(k);
        return true;
      }
      case XCB_FOCUS_IN:
      case XCB_FOCUS_OUT: {
        auto* f = reinterpret_cast<xcb_focus_in_event_t*>(ev);
        return g_hooked && (f->mode == XCB_NOTIFY_MODE_GRAB || f->mode == XCB_NOTIFY_MODE_UNGRAB);
      }
      case XCB_MAPPING_NOTIFY: {
        auto* m = reinterpret_cast<xcb_mapping_notify_event_t*>(ev);
        if ((m->request == XCB_MAPPING_KEYBOARD || m->request == XCB_MAPPING_MODIFIER) && g_grabs)
          g_grabs->mappingChanged();
        return false;
      }
      case XCB_PROPERTY_NOTIFY: {
        auto* p = reinterpret_cast<xcb_property_notify_event_t*>(ev);
        if (g_topmost == 0 || !g_atomsLoaded) return false;
        const XConnection d = X11Display();
        if (!d) return false;
        if (p->window == d.root && p->atom == g_atoms.stacking) keepAbove(d);
        if (p->window == d.root && p->atom == g_atoms.currentDesktop) keepDesktop(d);
        if (p->window == g_topmost && (p->atom == g_atoms.state || p->atom == g_atoms.wmState))
          keepShown(d);
        return false;
      }
      default:
        return false;
    }
  }
};

// Once per process: the event filter, XKB's event base, and property changes of the root
// window (added to what Qt selects there, never replacing it).
void ensureFilter(const XConnection& d) {
  static bool done = false;
  if (done || QCoreApplication::instance() == nullptr) return;
  done = true;
  static LayerEventFilter filter;
  QCoreApplication::instance()->installNativeEventFilter(&filter);
  auto xkbCookie = xcb_query_extension(d.conn, 9, "XKEYBOARD");
  auto attrCookie = xcb_get_window_attributes(d.conn, d.root);
  if (auto xkb = XOwn(xcb_query_extension_reply(d.conn, xkbCookie, nullptr)); xkb && xkb->present)
    g_xkbFirstEvent = xkb->first_event;
  if (auto attr = XOwn(xcb_get_window_attributes_reply(d.conn, attrCookie, nullptr))) {
    if ((attr->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
      const uint32_t mask = attr->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(d.conn, d.root, XCB_CW_EVENT_MASK, &mask);
    }
  }
  atoms(d.conn);
}

bool keycodeDown(const uint8_t keys[32], xcb_keycode_t code) {
  return (keys[code / 8] & (1u << (code % 8))) != 0;
}

}  // namespace

HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD) {
  if (idHook != WH_KEYBOARD_LL || lpfn == nullptr || g_hooked) return nullptr;
  const XConnection d = X11Display();
  if (!d || QCoreApplication::instance() == nullptr) return nullptr;
  ensureFilter(d);
  if (!g_grabs) g_grabs = std::make_unique<KeyGrabs>();
  if (!g_grabs->install(lpfn)) return nullptr;
  g_hooked = true;
  return reinterpret_cast<HHOOK>(g_grabs.get());
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
  if (!g_hooked || hhk != reinterpret_cast<HHOOK>(g_grabs.get())) return 0;
  g_grabs->remove();
  g_hooked = false;
  return 1;
}

LRESULT WINAPI CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

SHORT WINAPI GetKeyState(int nVirtKey) {
  const bool ctrl = nVirtKey == VK_CONTROL || nVirtKey == VK_LCONTROL || nVirtKey == VK_RCONTROL;
  bool probeCtrl = false;
  if (KeyGrabs::probing(&probeCtrl)) return static_cast<SHORT>(ctrl && probeCtrl ? 0x8000 : 0);
  const XConnection d = X11Display();
  if (!d) return 0;
  auto keymap = XOwn(xcb_query_keymap_reply(d.conn, xcb_query_keymap(d.conn), nullptr));
  KeyboardMap map;
  if (!keymap || !map.load(d.conn)) return 0;
  std::vector<xcb_keysym_t> syms;
  if (ctrl) {
    if (nVirtKey != VK_RCONTROL) syms.push_back(kKeysymControlL);
    if (nVirtKey != VK_LCONTROL) syms.push_back(kKeysymControlR);
  } else {
    for (const VkKeysym& k : X11KeyTable()) {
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
  const XConnection d = X11Display();
  const auto window = static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(hWnd));
  if (!d || window == 0) return 0;
  const bool above = hWndInsertAfter == HWND_TOPMOST;
  if (!above && hWndInsertAfter != HWND_NOTOPMOST) return 0;
  ensureFilter(d);
  const Atoms& a = atoms(d.conn);
  if (a.state == XCB_ATOM_NONE || a.above == XCB_ATOM_NONE) return 0;
  g_topmost = above ? window : 0;
  g_stackingAsked.clear();
  const auto current = cardinals(d.conn, d.root, a.currentDesktop, XCB_ATOM_CARDINAL);
  if (above) g_homeDesktop = current.empty() ? 0 : current[0];
  // _NET_WM_STATE_ADD / _REMOVE, asked by a normal application (source 1): above and on
  // every desktop, or neither (the window then stays on the desktop that is current).
  sendToRoot(d, window, a.state, {above ? 1u : 0u, a.above, a.sticky, 1, 0});
  if (a.desktop != XCB_ATOM_NONE)
    sendToRoot(d, window, a.desktop,
               {above ? kAllDesktops : (current.empty() ? 0 : current[0]), 1, 0, 0, 0});
  if (above) keepShown(d);
  // Window managers that keep docks in a layer over the "above" one (IceWM) also take the
  // older layer request: the layer over the docks while topmost, the normal one after.
  sendToRoot(d, window, a.layer, {above ? kLayerAboveDock : kLayerNormal, 0, 0, 0, 0});
  return 1;
}

HMODULE WINAPI GetModuleHandleW(const wchar_t*) {
  // The executable itself; X11 needs no module, only a non-null handle.
  static char self;
  return reinterpret_cast<HMODULE>(&self);
}

std::size_t X11KeyboardGrabCount() { return g_hooked ? g_grabs->placed() : 0; }

X11KeyboardGrabFigures X11KeyboardGrabState() {
  if (!g_hooked) return {};
  return {g_grabs->placed(), g_grabs->pending(), g_grabs->refused(), g_grabs->lastCollectMs(),
          g_grabs->lastRegrabMs()};
}
