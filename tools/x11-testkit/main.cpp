// The other X clients that the lock mode tests need beside the exam client, each held
// until its standard input closes:
//   grab KEYSYM      holds a passive grab of the key (hex keysym) under every modifier,
//                    as a window manager's key binding does; prints "grabbed" or "refused"
//   dock HEIGHT      a dock along the bottom edge that reserves HEIGHT pixels (a panel)
//   fullscreen NAME  a window that asks to be made fullscreen once it is mapped, prints its
//                    id, then "state fullscreen" or "state normal" at each change of its
//                    state, and asks again at each line of its standard input
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_connection_t* c = nullptr;
xcb_screen_t* screen = nullptr;

xcb_atom_t atom(const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

void waitForStdin() {
  char buf[64];
  while (::read(0, buf, sizeof buf) > 0) {
  }
}

xcb_window_t window(const char* name, int16_t x, int16_t y, uint16_t w, uint16_t h) {
  const xcb_window_t win = xcb_generate_id(c);
  const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, x, y, w, h, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(std::strlen(name)), name);
  return win;
}

int grab(const char* keysymText) {
  const auto keysym = static_cast<xcb_keysym_t>(std::strtoul(keysymText, nullptr, 0));
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* km = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
  if (km == nullptr) return 2;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km);
  const int n = xcb_get_keyboard_mapping_keysyms_length(km);
  std::vector<xcb_void_cookie_t> cookies;
  for (int i = 0; i < n; ++i) {
    if (syms[i] != keysym) continue;
    const auto code = static_cast<xcb_keycode_t>(setup->min_keycode + i / km->keysyms_per_keycode);
    cookies.push_back(xcb_grab_key_checked(c, 0, screen->root, XCB_MOD_MASK_ANY, code,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  std::free(km);
  bool ok = !cookies.empty();
  for (xcb_void_cookie_t cookie : cookies) {
    if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
      ok = false;
      std::free(e);
    }
  }
  std::printf("%s\n", ok ? "grabbed" : "refused");
  std::fflush(stdout);
  waitForStdin();
  return 0;
}

int dock(int height) {
  const uint16_t w = screen->width_in_pixels;
  const uint16_t h = static_cast<uint16_t>(height);
  const xcb_window_t win =
      window("quorvex-dock", 0, static_cast<int16_t>(screen->height_in_pixels - h), w, h);
  const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE");
  const xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, type, XCB_ATOM_ATOM, 32, 1, &dockType);
  // left, right, top, bottom, then the start and end of each edge's span.
  const uint32_t strut[12] = {0, 0, 0, h, 0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(w - 1)};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom("_NET_WM_STRUT_PARTIAL"),
                      XCB_ATOM_CARDINAL, 32, 12, strut);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32,
                      4, strut);
  xcb_map_window(c, win);
  xcb_flush(c);
  std::printf("0x%x\n", win);
  std::fflush(stdout);
  waitForStdin();
  return 0;
}

void askFullscreen(xcb_window_t win) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = win;
  ev.type = atom("_NET_WM_STATE");
  ev.data.data32[0] = 1;  // add
  ev.data.data32[1] = atom("_NET_WM_STATE_FULLSCREEN");
  ev.data.data32[3] = 1;
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

int fullscreen(const char* name) {
  const xcb_window_t win = window(name, 100, 100, 300, 200);
  xcb_map_window(c, win);
  xcb_flush(c);
  // Wait until the window manager has mapped it, then ask, as a video player does.
  while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) {
    const bool mapped = (ev->response_type & 0x7f) == XCB_MAP_NOTIFY;
    std::free(ev);
    if (mapped) break;
  }
  const xcb_atom_t state = atom("_NET_WM_STATE");
  const xcb_atom_t full = atom("_NET_WM_STATE_FULLSCREEN");
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, win, XCB_CW_EVENT_MASK, &mask);
  askFullscreen(win);
  std::printf("0x%x\n", win);
  std::fflush(stdout);
  // Each change of the window's state as a line; each line on standard input asks again.
  pollfd fds[2] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
  for (;;) {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
      const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(ev);
      if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->atom == state) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, win, state, XCB_ATOM_ATOM, 0, 64), nullptr);
        bool isFull = false;
        if (r != nullptr && r->format == 32) {
          const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
          for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i) isFull |= v[i] == full;
        }
        std::free(r);
        std::printf("state %s\n", isFull ? "fullscreen" : "normal");
        std::fflush(stdout);
      }
      std::free(ev);
    }
    if (xcb_connection_has_error(c) != 0 || ::poll(fds, 2, -1) < 0) return 1;
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      char buf[64];
      if (::read(0, buf, sizeof buf) <= 0) return 0;
      askFullscreen(win);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s grab KEYSYM | dock HEIGHT | fullscreen NAME\n", argv[0]);
    return 2;
  }
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 2;
  screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::string command = argv[1];
  if (command == "grab") return grab(argv[2]);
  if (command == "dock") return dock(std::atoi(argv[2]));
  if (command == "fullscreen") return fullscreen(argv[2]);
  std::fprintf(stderr, "unknown command %s\n", argv[1]);
  return 2;
}
