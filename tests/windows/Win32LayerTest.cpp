// The Windows layers for real: lock mode's filter installed as a low-level keyboard hook,
// real input injected with SendInput and the key presses that reach a window of ours
// counted; the topmost band through SetWindowPos; a refused unhook; the local address on
// Winsock; the executable's resources. Runs on Windows or under wine.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "lock/KeyboardFilter.h"
#include "lock/LockMode.h"
#include "platform/user32.h"
#include "toolkit/FormStyle.h"
#include "ui/GetLocalIP.h"

namespace {

std::map<WPARAM, int> g_downs;  // virtual key -> key-down messages that reached the window

LRESULT CALLBACK TestWndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      ++g_downs[w];
      return 0;  // nothing of the default handling (menus, Alt+F4's close)
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSCOMMAND:
      return 0;
    default:
      return DefWindowProcW(h, m, w, l);
  }
}

void pumpFor(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  MSG msg;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(1);
  }
}

struct Combo {
  const char* name;
  std::vector<WORD> mods;
  WORD vk;
};

INPUT keyInput(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  if (vk == VK_LWIN || vk == VK_RWIN || vk == VK_APPS || vk == VK_RMENU || vk == VK_RCONTROL)
    in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  return in;
}

// Presses the combination from another thread (a low-level hook runs in the message loop of
// the thread that installed it, so this one keeps pumping), then counts the key's presses.
// waitMs bounds the wait for the first press: short where none is expected, long where one
// is (the wait ends as soon as it arrives).
int pressesReaching(HWND window, const Combo& c, DWORD waitMs = 3000) {
  SetForegroundWindow(window);
  SetFocus(window);
  pumpFor(30);
  g_downs.clear();
  std::vector<INPUT> in;
  for (WORD m : c.mods) in.push_back(keyInput(m, false));
  in.push_back(keyInput(c.vk, false));
  in.push_back(keyInput(c.vk, true));
  for (auto it = c.mods.rbegin(); it != c.mods.rend(); ++it) in.push_back(keyInput(*it, true));
  std::thread typist([&] { SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)); });
  const DWORD end = GetTickCount() + waitMs;
  while (!typist.joinable() || static_cast<LONG>(end - GetTickCount()) > 0) {
    pumpFor(10);
    if (g_downs[c.vk] > 0) break;
  }
  typist.join();
  pumpFor(120);
  return g_downs[c.vk];
}

const std::vector<Combo> kSwallowed = {
    {"Alt+Tab", {VK_MENU}, VK_TAB},
    {"Alt+Shift+Tab", {VK_MENU, VK_SHIFT}, VK_TAB},
    {"Alt+Esc", {VK_MENU}, VK_ESCAPE},
    {"Ctrl+Esc", {VK_CONTROL}, VK_ESCAPE},
    {"Alt+F4", {VK_MENU}, VK_F4},
    {"Alt+Space", {VK_MENU}, VK_SPACE},
    {"F7", {}, VK_F7},
    {"F8", {}, VK_F8},
    {"F9", {}, VK_F9},
    {"F10", {}, VK_F10},
    {"F11", {}, VK_F11},
    {"F12", {}, VK_F12},
    {"Left Windows", {}, VK_LWIN},
    {"Right Windows", {}, VK_RWIN},
    {"Applications", {}, VK_APPS},
};
const std::vector<Combo> kPassed = {
    {"A", {}, 'A'},
    {"Z", {}, 'Z'},
    {"Tab", {}, VK_TAB},
    {"Ctrl+Tab", {VK_CONTROL}, VK_TAB},
    {"Esc", {}, VK_ESCAPE},
    {"Shift+Esc", {VK_SHIFT}, VK_ESCAPE},
    {"F1", {}, VK_F1},
    {"F2", {}, VK_F2},
    {"F4", {}, VK_F4},
    {"F5", {}, VK_F5},
    {"F6", {}, VK_F6},
    {"Space", {}, VK_SPACE},
    {"Ctrl+Alt+Delete", {VK_CONTROL, VK_MENU}, VK_DELETE},
};

// Whether this platform sets LLKHF_ALTDOWN on low-level events while Alt is held. Windows
// does; wine (8.0) reports injected Alt combinations as WM_SYSKEYDOWN without the flag, so
// the filter's Alt rules cannot be shown there.
DWORD g_seenFlags = 0;
LRESULT CALLBACK FlagProbe(int code, WPARAM w, LPARAM l) {
  const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
  if (code == HC_ACTION && k->vkCode == VK_TAB && (w == WM_KEYDOWN || w == WM_SYSKEYDOWN))
    g_seenFlags |= k->flags;
  return CallNextHookEx(nullptr, code, w, l);
}
bool PlatformReportsAltDown(HWND window) {
  HHOOK probe = SetWindowsHookExW(WH_KEYBOARD_LL, FlagProbe, GetModuleHandleW(nullptr), 0);
  if (probe == nullptr) return false;
  g_seenFlags = 0;
  pressesReaching(window, {"Alt+Tab", {VK_MENU}, VK_TAB}, 1000);
  UnhookWindowsHookEx(probe);
  return (g_seenFlags & LLKHF_ALTDOWN) != 0;
}

bool usesAlt(const Combo& c) {
  for (WORD m : c.mods)
    if (m == VK_MENU) return true;
  return false;
}

class Win32Layer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TestWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuorvexLayerTest";
    RegisterClassW(&wc);
  }
  void SetUp() override {
    window = CreateWindowExW(0, L"QuorvexLayerTest", L"Quorvex layer test", WS_OVERLAPPEDWINDOW, 40,
                             40, 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    pumpFor(100);
    style = std::make_unique<TFormStyleProperty>([this] { return window; });
    LockWindowStyle = style.get();
  }
  void TearDown() override {
    LockOff();
    LockWindowStyle = nullptr;
    DestroyWindow(window);
    pumpFor(20);
  }
  bool topmost() const { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

  HWND window = nullptr;
  std::unique_ptr<TFormStyleProperty> style;
};

TEST_F(Win32Layer, InjectedKeysReachTheWindowWhileUnlocked) {
  // Without this the swallowing below would prove nothing.
  for (const auto* list : {&kSwallowed, &kPassed})
    for (const Combo& c : *list) EXPECT_GE(pressesReaching(window, c), 1) << c.name;
}

TEST_F(Win32Layer, LockedFilterSwallowsItsKeysAndPassesTheRest) {
  const bool altReported = PlatformReportsAltDown(window);
  LockOn();
  ASSERT_NE(KeyboardHook, nullptr) << "the low-level hook was refused";
  int swallowed = 0, passed = 0;
  std::string unprovable;
  for (const Combo& c : kSwallowed) {
    if (usesAlt(c) && !altReported) {
      unprovable += std::string(unprovable.empty() ? "" : ", ") + c.name;
      continue;
    }
    const int n = pressesReaching(window, c, 700);
    EXPECT_EQ(n, 0) << c.name << " reached the window";
    swallowed += n == 0;
  }
  for (const Combo& c : kPassed) {
    const int n = pressesReaching(window, c);
    EXPECT_GE(n, 1) << c.name << " was swallowed";
    passed += n >= 1;
  }
  std::printf(
      "under the hook: %d swallowed combinations swallowed (of %zu; the rest below), "
      "%d of %zu others passed\n",
      swallowed, kSwallowed.size(), passed, kPassed.size());
  if (!unprovable.empty())
    std::printf("not provable here (no LLKHF_ALTDOWN on injected input): %s\n", unprovable.c_str());
  LockOff();
  EXPECT_EQ(KeyboardHook, nullptr);
  EXPECT_GE(pressesReaching(window, {"F9", {}, VK_F9}), 1) << "the hook outlived LockOff";
}

TEST_F(Win32Layer, LockModeMovesTheWindowInAndOutOfTheTopmostBand) {
  EXPECT_FALSE(topmost());
  LockOn();
  EXPECT_TRUE(topmost());
  const HHOOK first = KeyboardHook;
  LockOn();  // no change
  EXPECT_TRUE(topmost());
  EXPECT_EQ(KeyboardHook, first);
  LockOff();
  EXPECT_FALSE(topmost());
  EXPECT_EQ(KeyboardHook, nullptr);
  LockOn();
  EXPECT_TRUE(topmost());
  EXPECT_NE(KeyboardHook, nullptr);
}

TEST_F(Win32Layer, RefusedUnhookKeepsTheHandleForTheNextLockOff) {
  LockOn();
  const HHOOK real = KeyboardHook;
  ASSERT_NE(real, nullptr);
  const HHOOK invalid = reinterpret_cast<HHOOK>(static_cast<std::intptr_t>(0x7ead0000));
  KeyboardHook = invalid;
  LockOff();
  EXPECT_EQ(KeyboardHook, invalid) << "a refused unhook must leave the handle";
  EXPECT_FALSE(topmost()) << "the window leaves the band all the same";
  KeyboardHook = real;
  LockOff();  // the style is already normal: only the hook goes
  EXPECT_EQ(KeyboardHook, nullptr);
}

TEST(Win32LocalAddress, DottedAddressOrOneBlank) {
  const std::string ip = GetLocalIP();
  EXPECT_TRUE(ip == " " ||
              std::regex_match(ip, std::regex(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})")))
      << ip;
  std::printf("GetLocalIP: '%s'\n", ip.c_str());
}

TEST(Win32Resources, IconAndManifestAreEmbedded) {
  EXPECT_NE(FindResourceW(nullptr, L"MAINICON", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */), nullptr);
  HRSRC manifest =
      FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  ASSERT_NE(manifest, nullptr);
  const char* text = static_cast<const char*>(LockResource(LoadResource(nullptr, manifest)));
  const std::string xml(text, SizeofResource(nullptr, manifest));
  for (const char* want :
       {"asInvoker", "<dpiAware", ">true<", "Microsoft.Windows.Common-Controls", "6.0.0.0"})
    EXPECT_NE(xml.find(want), std::string::npos) << want;
}

}  // namespace
