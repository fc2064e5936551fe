// KeyboardFilterProc against the recording fake: one table of events, and the exact system
// calls each one makes.
#include "lock/KeyboardFilter.h"

#include <gtest/gtest.h>

#include <deque>

#include "User32Fake.h"

namespace {

constexpr SHORT kDown = static_cast<SHORT>(0x8000);

struct Event {
  const char* name;
  int vk;
  bool alt;
  bool ctrlDown;  // What GetKeyState(VK_CONTROL) reports.
  UINT message;
  LRESULT expected;
  bool asksKeyState;
};

class Filter : public ::testing::TestWithParam<Event> {
 protected:
  void SetUp() override { user32fake::Reset(); }
};

TEST_P(Filter, SwallowsOrPasses) {
  const Event& e = GetParam();
  user32fake::KeyStateAnswer = e.ctrlDown ? kDown : 0;
  KBDLLHOOKSTRUCT k{static_cast<DWORD>(e.vk), 0x1234, e.alt ? LLKHF_ALTDOWN : 0u, 99, 0};
  EXPECT_EQ(KeyboardFilterProc(HC_ACTION, e.message, reinterpret_cast<LPARAM>(&k)), e.expected);
  std::vector<user32fake::Call> expectedCalls;
  if (e.asksKeyState) expectedCalls.push_back({"GetKeyState", {VK_CONTROL}});
  EXPECT_EQ(user32fake::Calls(), expectedCalls);
}

constexpr UINT D = WM_KEYDOWN, U = WM_KEYUP, SD = WM_SYSKEYDOWN, SU = WM_SYSKEYUP;

std::vector<Event> events() {
  std::vector<Event> v = {
      {"AltTabDown", VK_TAB, true, false, SD, 1, false},
      {"AltTabUp", VK_TAB, true, false, SU, 1, false},
      {"AltShiftTab", VK_TAB, true, false, SD, 1, false},
      {"CtrlAltTab", VK_TAB, true, true, SD, 1, false},
      {"TabAlone", VK_TAB, false, false, D, 0, false},
      {"AltItself", VK_LMENU, true, false, SD, 0, false},
      {"AltItselfUp", VK_LMENU, false, false, U, 0, false},
      {"EscAlone", VK_ESCAPE, false, false, D, 0, true},
      {"AltEsc", VK_ESCAPE, true, false, SD, 1, false},
      {"CtrlEsc", VK_ESCAPE, false, true, D, 1, true},
      {"CtrlShiftEscUp", VK_ESCAPE, false, true, U, 1, true},
      {"F4Alone", VK_F4, false, false, D, 0, false},
      {"AltF4", VK_F4, true, false, SD, 1, false},
      {"AltF4Up", VK_F4, true, false, SU, 1, false},
      {"LeftWinDown", VK_LWIN, false, false, D, 1, false},
      {"LeftWinUp", VK_LWIN, false, false, U, 1, false},
      {"RightWin", VK_RWIN, false, false, D, 1, false},
      {"LetterDOfWinD", 'D', false, false, D, 0, false},
      {"Apps", VK_APPS, false, false, D, 1, false},
      {"SpaceAlone", VK_SPACE, false, false, D, 0, false},
      {"AltSpace", VK_SPACE, true, false, SD, 1, false},
      {"CtrlAltDelete", VK_DELETE, true, true, SD, 0, false},
      {"CtrlItself", VK_LCONTROL, false, true, D, 0, false},
      {"ShiftItself", VK_LSHIFT, false, false, D, 0, false},
      {"Enter", 0x0D, false, false, D, 0, false},
      {"PrintScreen", 0x2C, false, false, D, 0, false},
  };
  for (int f = 0; f < 12; ++f) {
    for (int mods = 0; mods < 4; ++mods) {
      const bool swallowed = f >= 6 || (f == 3 && (mods & 1) != 0);  // F7..F12, and Alt+F4.
      static std::deque<std::string> names;
      names.push_back("F" + std::to_string(f + 1) + "_mods" + std::to_string(mods));
      v.push_back({names.back().c_str(), VK_F1 + f, (mods & 1) != 0, (mods & 2) != 0,
                   (mods & 1) ? SD : D, swallowed ? 1 : 0, false});
    }
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Events, Filter, ::testing::ValuesIn(events()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterCodes, NegativeCodeGoesToTheNextHookUnexamined) {
  user32fake::Reset();
  user32fake::NextHookAnswer = 42;
  // lParam is not an event here: it must not be read.
  EXPECT_EQ(KeyboardFilterProc(-1, WM_KEYDOWN, 12345), 42);
  EXPECT_EQ(user32fake::Calls(),
            (std::vector<user32fake::Call>{{"CallNextHookEx", {0, -1, WM_KEYDOWN, 12345}}}));
}

TEST(FilterCodes, UnknownMessageGivesZero) {
  user32fake::Reset();
  KBDLLHOOKSTRUCT k{VK_LWIN, 0, 0, 0, 0};
  EXPECT_EQ(KeyboardFilterProc(HC_ACTION, 0x0102 /* WM_CHAR */, reinterpret_cast<LPARAM>(&k)), 0);
  EXPECT_TRUE(user32fake::Calls().empty());
}

TEST(FilterCodes, OtherFlagBitsAreIgnored) {
  user32fake::Reset();
  // Injected (0x10) and key-up (0x80) bits change nothing.
  KBDLLHOOKSTRUCT k{VK_TAB, 0, LLKHF_ALTDOWN | 0x10 | 0x80, 0, 0};
  EXPECT_EQ(KeyboardFilterProc(HC_ACTION, WM_SYSKEYDOWN, reinterpret_cast<LPARAM>(&k)), 1);
  KBDLLHOOKSTRUCT t{VK_TAB, 0, 0x10 | 0x80, 0, 0};
  EXPECT_EQ(KeyboardFilterProc(HC_ACTION, WM_KEYUP, reinterpret_cast<LPARAM>(&t)), 0);
}

}  // namespace
