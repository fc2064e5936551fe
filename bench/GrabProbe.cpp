// Sees from outside when another client's passive key grabs become active: on the display of
// $DISPLAY it tries to grab key combinations on the root window, and a grab that the server
// refuses with BadAccess is held by someone else. Each try is a grab followed at once by its
// ungrab in the same flush, so that a grab of ours is gone again before the server turns to
// another client's requests, and refused grabs change nothing.
//
// Reads commands on stdin, one a line:
//   arm ID     polls, about every 0.2 ms, until every combination is refused (or 5 s pass),
//              then prints "ID FIRST ALL TRIES" and goes back to waiting: FIRST and ALL are
//              the CLOCK_MONOTONIC seconds at which the first and the last of the
//              combinations was seen refused (the time the refusal arrived), or -1; TRIES
//              counts the rounds of tries, and is 1 when the grabs were already there
// It prints "ready" once it is connected. The combinations: Alt+Tab, and with no modifier the
// highest key code that carries Super_L. Lock mode sends its grabs in key-code order in one
// batch, which the server takes in order: Tab's is among the first, that key's the last.
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kTab = 0xff09;
constexpr std::uint32_t kSuperL = 0xffeb;
constexpr std::uint32_t kAltL = 0xffe9;
constexpr std::uint8_t kBadAccess = 10;

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Combination {
  xcb_keycode_t code;
  std::uint16_t mods;
  double refused;
};

// The lowest key code carrying keysym, or with highest the highest; 0 for none.
xcb_keycode_t codeOf(xcb_connection_t* c, std::uint32_t keysym, bool highest = false) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
      nullptr);
  if (map == nullptr) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  xcb_keycode_t found = 0;
  for (int k = 0; k < count && (found == 0 || highest); ++k) {
    for (int i = 0; i < map->keysyms_per_keycode; ++i) {
      if (syms[k * map->keysyms_per_keycode + i] == keysym) {
        found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
        break;
      }
    }
  }
  std::free(map);
  return found;
}

std::uint16_t maskOf(xcb_connection_t* c, xcb_keycode_t code) {
  xcb_get_modifier_mapping_reply_t* map =
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
  if (map == nullptr) return 0;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
  std::uint16_t mask = 0;
  for (int m = 0; m < 8; ++m) {
    for (int i = 0; i < map->keycodes_per_modifier; ++i) {
      if (codes[m * map->keycodes_per_modifier + i] == code)
        mask |= static_cast<std::uint16_t>(1 << m);
    }
  }
  std::free(map);
  return mask;
}

// One round of tries; returns how many combinations are refused so far.
int tryAll(xcb_connection_t* c, xcb_window_t root, std::vector<Combination>& combos) {
  std::vector<xcb_void_cookie_t> cookies;
  for (const Combination& k : combos) {
    cookies.push_back(
        xcb_grab_key_checked(c, 0, root, k.mods, k.code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    xcb_ungrab_key(c, k.code, root, k.mods);
  }
  xcb_flush(c);
  int refused = 0;
  for (std::size_t i = 0; i < combos.size(); ++i) {
    xcb_generic_error_t* err = xcb_request_check(c, cookies[i]);
    if (err != nullptr && err->error_code == kBadAccess && combos[i].refused < 0)
      combos[i].refused = now();
    std::free(err);
    if (combos[i].refused >= 0) ++refused;
  }
  return refused;
}

}  // namespace

int main() {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "GrabProbe: no X display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;
  const xcb_keycode_t tab = codeOf(c, kTab);
  const xcb_keycode_t super = codeOf(c, kSuperL, true);
  std::uint16_t alt = maskOf(c, codeOf(c, kAltL));
  if (alt == 0) alt = XCB_MOD_MASK_1;
  if (tab == 0 || super == 0) {
    std::fprintf(stderr, "GrabProbe: the keyboard has no Tab or Super_L key\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    if (std::strncmp(line, "arm ", 4) != 0) continue;
    std::string id(line + 4);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    std::vector<Combination> combos{{tab, alt, -1}, {super, 0, -1}};
    const double until = now() + 5.0;
    long tries = 0;
    while (now() < until) {
      ++tries;
      if (tryAll(c, root, combos) == static_cast<int>(combos.size())) break;
      usleep(200);
    }
    double first = -1;
    double all = -1;
    bool every = true;
    for (const Combination& k : combos) {
      if (k.refused < 0) {
        every = false;
        continue;
      }
      if (first < 0 || k.refused < first) first = k.refused;
      if (k.refused > all) all = k.refused;
    }
    std::printf("%s %.6f %.6f %ld\n", id.c_str(), first, every ? all : -1.0, tries);
    std::fflush(stdout);
  }
  xcb_disconnect(c);
  return 0;
}
