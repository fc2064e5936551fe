// The passive key grabs of the X11 keyboard hook: which ones, placing and retrying them
// without waiting on the server, and the keys pressed while a grabbed key is held.
#include "platform/x11/X11KeyGrabs.h"

#include <xcb/xcbext.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>

#include "platform/x11/X11Keys.h"

namespace {

// How often refused grabs are tried again, and how soon answers are looked for.
constexpr int kRetryMs = 250;
constexpr int kCollectMs = 2;
constexpr std::uint8_t kBadAccess = 10;

bool g_probing = false;
bool g_probeCtrl = false;

std::unique_ptr<QTimer> makeTimer(int ms, bool singleShot, std::function<void()> tick) {
  auto t = std::make_unique<QTimer>();
  t->setInterval(ms);
  t->setSingleShot(singleShot);
  QObject::connect(t.get(), &QTimer::timeout, std::move(tick));
  return t;
}

}  // namespace

KeyGrabs::KeyGrabs()
    : m_collectTimer(makeTimer(kCollectMs, false, [this] { collect(); })),
      m_retryTimer(makeTimer(kRetryMs, true, [this] { retry(); })),
      m_regrabTimer(makeTimer(0, true, [this] { regrab(); })) {}

KeyGrabs::~KeyGrabs() = default;

bool KeyGrabs::probing(bool* ctrlDown) {
  *ctrlDown = g_probeCtrl;
  return g_probing;
}

std::map<Grab, KeyGrabs::State> KeyGrabs::wantedGrabs(const KeyboardMap& map) const {
  // Every modifier mask falls in one of the filter's four cases: Alt down or not (any bit
  // that an Alt key sits on), Ctrl down or not. The other modifiers change nothing.
  std::map<Grab, State> wanted;
  g_probing = true;
  for (const VkKeysym& key : X11KeyTable()) {
    bool swallowed[2][2];
    int count = 0;
    for (int alt = 0; alt < 2; ++alt) {
      for (int ctrl = 0; ctrl < 2; ++ctrl) {
        g_probeCtrl = ctrl != 0;
        KBDLLHOOKSTRUCT event{static_cast<DWORD>(key.vk), 0, alt ? LLKHF_ALTDOWN : 0u, 0, 0};
        swallowed[alt][ctrl] = m_proc(HC_ACTION, alt ? WM_SYSKEYDOWN : WM_KEYDOWN,
                                      reinterpret_cast<LPARAM>(&event)) != 0;
        count += swallowed[alt][ctrl] ? 1 : 0;
      }
    }
    if (count == 0) continue;
    std::vector<xcb_keycode_t> codes;
    for (xcb_keysym_t sym : key.keysyms) {
      for (xcb_keycode_t code : map.codesFor(sym)) {
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
      }
    }
    for (xcb_keycode_t code : codes) {
      if (count == 4) {
        wanted[{code, XCB_MOD_MASK_ANY}] = State::Pending;
        continue;
      }
      for (unsigned mask = 0; mask < 256; ++mask) {
        const bool alt = (mask & m_altMask) != 0;
        const bool ctrl = (mask & XCB_MOD_MASK_CONTROL) != 0;
        if (swallowed[alt][ctrl]) wanted[{code, static_cast<std::uint16_t>(mask)}] = State::Pending;
      }
    }
  }
  g_probing = false;
  return wanted;
}

bool KeyGrabs::install(HOOKPROC proc) {
  m_display = X11Display();
  if (!m_display) return false;
  if (!m_mapValid) {
    if (!m_map.load(m_display.conn)) return false;
    m_mapValid = true;
  }
  m_proc = proc;
  m_altMask = m_map.maskOf({kKeysymAltL, kKeysymAltR});
  if (m_altMask == 0) m_altMask = XCB_MOD_MASK_1;
  m_grabs = wantedGrabs(m_map);
  if (m_grabs.empty()) return false;
  std::vector<Grab> all;
  all.reserve(m_grabs.size());
  for (const auto& [g, s] : m_grabs) all.push_back(g);
  send(all);
  return true;
}

void KeyGrabs::send(const std::vector<Grab>& grabs) {
  if (grabs.empty()) return;
  Batch batch;
  batch.grabs.reserve(grabs.size());
  for (const Grab& g : grabs) {
    m_grabs[g] = State::Pending;
    batch.grabs.emplace_back(g,
                             xcb_grab_key_checked(m_display.conn, 0, m_display.root, g.mods, g.code,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
  }
  // The marker's reply comes after every answer above: once it is in, checking a grab
  // no longer waits for the server.
  batch.marker = xcb_get_input_focus(m_display.conn);
  xcb_flush(m_display.conn);
  m_batches.push_back(std::move(batch));
  if (!m_collectTimer->isActive()) m_collectTimer->start();
}

void KeyGrabs::collect() {
  const auto started = std::chrono::steady_clock::now();
  bool worked = false;
  std::vector<Grab> expand;
  while (!m_batches.empty()) {
    Batch& batch = m_batches.front();
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(m_display.conn, batch.marker.sequence, &reply, &error) == 0) break;
    std::free(reply);
    std::free(error);
    worked = true;
    for (const auto& [g, cookie] : batch.grabs) {
      auto err = XOwn(xcb_request_check(m_display.conn, cookie));
      auto it = m_grabs.find(g);
      // A grab that a later batch or a mapping change took over is not this answer's.
      if (it == m_grabs.end() || it->second != State::Pending) continue;
      if (!err) {
        it->second = State::Placed;
      } else if (err->error_code == kBadAccess && g.mods == XCB_MOD_MASK_ANY) {
        // Another client holds the key under some mask: grab it mask by mask instead, so
        // that every mask it does not hold is ours.
        m_grabs.erase(it);
        expand.push_back(g);
      } else {
        it->second = State::Refused;
      }
    }
    m_batches.erase(m_batches.begin());
  }
  if (m_batches.empty()) m_collectTimer->stop();
  if (!expand.empty()) {
    std::vector<Grab> masks;
    for (const Grab& g : expand) {
      for (unsigned mask = 0; mask < 256; ++mask)
        masks.push_back({g.code, static_cast<std::uint16_t>(mask)});
    }
    send(masks);
  }
  if (refused() > 0 && !m_retryTimer->isActive()) m_retryTimer->start();
  if (worked) {
    m_lastCollectMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
  }
}

void KeyGrabs::retry() {
  std::vector<Grab> again;
  for (const auto& [g, s] : m_grabs) {
    if (s == State::Refused) again.push_back(g);
  }
  send(again);
}

void KeyGrabs::mappingChanged() {
  m_mapValid = false;
  if (m_proc != nullptr && !m_regrabTimer->isActive()) m_regrabTimer->start();
}

void KeyGrabs::regrab() {
  if (m_proc == nullptr || !m_display) return;
  const auto started = std::chrono::steady_clock::now();
  if (!m_mapValid) {
    // Without a map the grabs in place stay; the next change tries again.
    if (!m_map.load(m_display.conn)) return;
    m_mapValid = true;
  }
  m_altMask = m_map.maskOf({kKeysymAltL, kKeysymAltR});
  if (m_altMask == 0) m_altMask = XCB_MOD_MASK_1;
  const std::map<Grab, State> wanted = wantedGrabs(m_map);
  // Only the difference goes to the server: what the new map no longer needs is let go,
  // what it needs anew is sent. A key grabbed mask by mask for want of its AnyModifier
  // grab is tried whole again.
  for (auto it = m_grabs.begin(); it != m_grabs.end();) {
    if (wanted.count(it->first) == 0) {
      xcb_ungrab_key(m_display.conn, it->first.code, m_display.root, it->first.mods);
      it = m_grabs.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<Grab> added;
  for (const auto& [g, s] : wanted) {
    auto it = m_grabs.find(g);
    if (it == m_grabs.end() || it->second == State::Refused) added.push_back(g);
  }
  send(added);
  xcb_flush(m_display.conn);
  m_lastRegrabMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void KeyGrabs::remove() {
  if (m_display) {
    // One request lets go of every key grab of this client on the root window.
    xcb_ungrab_key(m_display.conn, XCB_GRAB_ANY, m_display.root, XCB_MOD_MASK_ANY);
    if (m_held != 0) xcb_ungrab_keyboard(m_display.conn, XCB_CURRENT_TIME);
    for (const Batch& b : m_batches) {
      for (const auto& [g, cookie] : b.grabs) xcb_discard_reply(m_display.conn, cookie.sequence);
      xcb_discard_reply(m_display.conn, b.marker.sequence);
    }
    xcb_flush(m_display.conn);
  }
  m_batches.clear();
  m_grabs.clear();
  m_collectTimer->stop();
  m_retryTimer->stop();
  m_regrabTimer->stop();
  m_proc = nullptr;
  m_held = 0;
}

bool KeyGrabs::swallows(xcb_keycode_t code, std::uint16_t state) const {
  for (const Grab& g :
       {Grab{code, XCB_MOD_MASK_ANY}, Grab{code, static_cast<std::uint16_t>(state & 0xFF)}}) {
    auto it = m_grabs.find(g);
    // A grab still without an answer counts: the server may well hold it already.
    if (it != m_grabs.end() && it->second != State::Refused) return true;
  }
  return false;
}

void KeyGrabs::allow(std::uint8_t mode, xcb_timestamp_t time) {
  xcb_allow_events(m_display.conn, mode, time);
  xcb_flush(m_display.conn);
}

void KeyGrabs::onGrabbedKey(const xcb_key_press_event_t* event) {
  if (!m_display) return;
  const bool press = (event->response_type & 0x7f) == XCB_KEY_PRESS;
  // The event's own time: an answer that comes late never touches a newer grab.
  const xcb_timestamp_t time = event->time;
  if (m_held == 0) {
    // A passive grab has just activated and frozen the keyboard: let the next key event
    // come to us alone, to decide where it belongs.
    if (press) {
      m_held = event->detail;
      allow(XCB_ALLOW_SYNC_KEYBOARD, time);
    }
    return;
  }
  if (event->detail == m_held) {
    // More of the swallowed key: its auto-repeat stays swallowed; its release ends the
    // grab on the server's side.
    if (press) {
      allow(XCB_ALLOW_SYNC_KEYBOARD, time);
    } else {
      m_held = 0;
    }
    return;
  }
  if (swallows(event->detail, event->state)) {
    allow(XCB_ALLOW_SYNC_KEYBOARD, time);
    return;
  }
  // Any other key: the grab ends and the event goes to its window as if nothing had been
  // grabbed. A later repeat of the held key activates the grab afresh.
  m_held = 0;
  allow(XCB_ALLOW_REPLAY_KEYBOARD, time);
}

std::size_t KeyGrabs::count(State s) const {
  return static_cast<std::size_t>(
      std::count_if(m_grabs.begin(), m_grabs.end(), [s](const auto& e) { return e.second == s; }));
}
