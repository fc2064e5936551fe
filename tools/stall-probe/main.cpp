// quorvex-stall-probe WINDOW SECONDS: how long a window's GUI thread goes without answering.
// Sends the window manager's ping (_NET_WM_PING) to WINDOW every 10 ms for SECONDS and
// prints the number of pings and the longest wait for an answer, as a window manager would
// see it: "pings N longest MS".
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
      &std::free);
  return r ? r->atom : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorvex-stall-probe WINDOW SECONDS\n");
    return 2;
  }
  const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
  const double seconds = std::atof(argv[2]);
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "quorvex-stall-probe: no X display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Qt answers with the structure-notify mask on the root window.
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), ping = atom(c, "_NET_WM_PING");

  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  double longest = 0;
  int pings = 0;
  for (uint32_t serial = 1; Clock::now() < end; ++serial) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = protocols;
    ev.data.data32[0] = ping;
    ev.data.data32[1] = serial;
    ev.data.data32[2] = window;
    const auto sent = Clock::now();
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    bool answered = false;
    while (!answered) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
          auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
          if (m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == serial)
            answered = true;
        }
        std::free(e);
      }
      if (answered || xcb_connection_has_error(c)) break;
      if (Clock::now() > end + std::chrono::seconds(30)) break;  // the window is gone
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&p, 1, 5);
    }
    const double waited = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    if (!answered) break;
    ++pings;
    if (waited > longest) longest = waited;
    const auto next = sent + std::chrono::milliseconds(10);
    while (Clock::now() < next) ::poll(nullptr, 0, 1);
  }
  std::printf("pings %d longest %.1f\n", pings, longest);
  xcb_disconnect(c);
  return pings > 0 ? 0 : 1;
}
