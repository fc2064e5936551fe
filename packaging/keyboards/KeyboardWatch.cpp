// quorvex-keyboards COMMAND [ARG]...: runs the command with a keyboard's device id appended,
// once for every keyboard on the X display and again for each keyboard that appears later
// (plugged in, enabled, a new master), so that the exam session gives every keyboard its key
// options. Ends when the display goes away.
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

bool isKeyboard(unsigned type) {
  return type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD ||
         type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD;
}

// One run at a time, waited for, so that the options of one device are set before the next
// event is read.
void runFor(const std::vector<std::string>& command, unsigned id) {
  std::vector<std::string> args = command;
  args.push_back(std::to_string(id));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "quorvex-keyboards: cannot run %s\n", argv[0]);
    return;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quorvex-keyboards COMMAND [ARG]...\n");
    return 2;
  }
  const std::vector<std::string> command(argv + 1, argv + argc);
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, ConnectionDeleter> conn(xcb_connect(nullptr, &screenNumber));
  if (xcb_connection_has_error(conn.get())) {
    std::fprintf(stderr, "quorvex-keyboards: cannot open the display\n");
    return 1;
  }
  const xcb_query_extension_reply_t* xi = xcb_get_extension_data(conn.get(), &xcb_input_id);
  XcbPtr<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
      conn.get(), xcb_input_xi_query_version(conn.get(), 2, 0), nullptr));
  if (xi == nullptr || !xi->present || !version || version->major_version < 2) {
    std::fprintf(stderr, "quorvex-keyboards: the display has no XInput 2\n");
    return 1;
  }
  xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(conn.get()));
  for (int i = 0; i < screenNumber && screen.rem > 0; ++i) xcb_screen_next(&screen);

  // Hierarchy events are selected before the devices are listed, so that a keyboard that
  // appears in between is reported by one or the other (perhaps both), never by neither.
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
  xcb_input_xi_select_events(conn.get(), screen.data->root, 1, &mask.head);

  XcbPtr<xcb_input_xi_query_device_reply_t> devices(xcb_input_xi_query_device_reply(
      conn.get(), xcb_input_xi_query_device(conn.get(), XCB_INPUT_DEVICE_ALL), nullptr));
  if (devices) {
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
      if (isKeyboard(it.data->type) && it.data->enabled) runFor(command, it.data->deviceid);
    }
  }

  constexpr uint32_t kAppeared = XCB_INPUT_HIERARCHY_MASK_MASTER_ADDED |
                                 XCB_INPUT_HIERARCHY_MASK_SLAVE_ADDED |
                                 XCB_INPUT_HIERARCHY_MASK_DEVICE_ENABLED;
  while (XcbPtr<xcb_generic_event_t> event{xcb_wait_for_event(conn.get())}) {
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
    auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event.get());
    if (ge->extension != xi->major_opcode || ge->event_type != XCB_INPUT_HIERARCHY) continue;
    auto* hierarchy = reinterpret_cast<xcb_input_hierarchy_event_t*>(event.get());
    const xcb_input_hierarchy_info_t* infos = xcb_input_hierarchy_infos(hierarchy);
    for (int i = 0; i < xcb_input_hierarchy_infos_length(hierarchy); ++i) {
      if ((infos[i].flags & kAppeared) && isKeyboard(infos[i].type) && infos[i].enabled) {
        runFor(command, infos[i].deviceid);
      }
    }
  }
  return 0;
}
