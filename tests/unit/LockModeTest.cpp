// Lock mode's state machine against the recording fake: the exact system calls for each
// sequence, and every failure and retry.
#include "lock/LockMode.h"

#include <gtest/gtest.h>

#include "User32Fake.h"
#include "lock/KeyboardFilter.h"

namespace {

using Names = std::vector<std::string>;

class LockModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user32fake::Reset();
    KeyboardHook = nullptr;
    LockWindowStyle = &style;
  }
  void TearDown() override {
    LockWindowStyle = nullptr;
    KeyboardHook = nullptr;
  }
  HWND window = reinterpret_cast<HWND>(0x4000);
  TFormStyleProperty style{[this] { return window; }};
};

constexpr long long kFlags = 0x213;

TEST_F(LockModeTest, LockOnPlacesTheWindowThenTheHook) {
  LockOn();
  const auto& c = user32fake::Calls();
  ASSERT_EQ(user32fake::Names(), (Names{"SetWindowPos", "GetModuleHandleW", "SetWindowsHookExW"}));
  EXPECT_EQ(c[0].args, (std::vector<long long>{0x4000, -1, 0, 0, 0, 0, kFlags}));
  EXPECT_EQ(c[2].args, (std::vector<long long>{WH_KEYBOARD_LL, 1, 0}));
  EXPECT_EQ(user32fake::InstalledProc, &KeyboardFilterProc);
  EXPECT_EQ(style.value(), fsSystemStayOnTop);
  EXPECT_EQ(KeyboardHook, reinterpret_cast<HHOOK>(1));
}

TEST_F(LockModeTest, SecondLockOnMakesNoSystemCall) {
  LockOn();
  user32fake::Calls().clear();
  LockOn();
  EXPECT_TRUE(user32fake::Calls().empty());
}

TEST_F(LockModeTest, LockOffWithoutLockOnMakesNoSystemCall) {
  LockOff();
  LockOff();
  EXPECT_TRUE(user32fake::Calls().empty());
  EXPECT_EQ(style.value(), fsNormal);
}

TEST_F(LockModeTest, OnOffOnInstallsAFreshHook) {
  LockOn();
  LockOff();
  const auto& c = user32fake::Calls();
  ASSERT_EQ(user32fake::Names(), (Names{"SetWindowPos", "GetModuleHandleW", "SetWindowsHookExW",
                                        "SetWindowPos", "UnhookWindowsHookEx"}));
  EXPECT_EQ(c[3].args, (std::vector<long long>{0x4000, -2, 0, 0, 0, 0, kFlags}));
  EXPECT_EQ(c[4].args, (std::vector<long long>{1}));
  EXPECT_EQ(KeyboardHook, nullptr);
  LockOn();
  EXPECT_EQ(KeyboardHook, reinterpret_cast<HHOOK>(2));
}

TEST_F(LockModeTest, RefusedInstallLeavesTopmostWithoutFilterAndIsRetried) {
  user32fake::FailHookInstall = true;
  LockOn();
  EXPECT_EQ(KeyboardHook, nullptr);
  EXPECT_EQ(style.value(), fsSystemStayOnTop);
  user32fake::FailHookInstall = false;
  user32fake::Calls().clear();
  LockOn();  // The style is already set: only the hook is attempted.
  EXPECT_EQ(user32fake::Names(), (Names{"GetModuleHandleW", "SetWindowsHookExW"}));
  EXPECT_NE(KeyboardHook, nullptr);
}

TEST_F(LockModeTest, RefusedUnhookKeepsTheHandleForTheNextLockOff) {
  LockOn();
  HHOOK installed = KeyboardHook;
  user32fake::FailUnhook = true;
  LockOff();  // Filter without topmost.
  EXPECT_EQ(KeyboardHook, installed);
  EXPECT_EQ(style.value(), fsNormal);
  EXPECT_FALSE(RemoveKeyboardHook());

  user32fake::Calls().clear();
  LockOn();  // Raises the window, keeps the hook: no second installation.
  EXPECT_EQ(user32fake::Names(), (Names{"SetWindowPos"}));
  EXPECT_EQ(KeyboardHook, installed);

  user32fake::FailUnhook = false;
  user32fake::Calls().clear();
  LockOff();
  EXPECT_EQ(user32fake::Names(), (Names{"SetWindowPos", "UnhookWindowsHookEx"}));
  EXPECT_EQ(KeyboardHook, nullptr);
}

TEST_F(LockModeTest, RemoveKeyboardHookReportsWhetherOneWasRemoved) {
  EXPECT_FALSE(RemoveKeyboardHook());
  InstallKeyboardHook();
  EXPECT_TRUE(RemoveKeyboardHook());
  EXPECT_TRUE(user32fake::Names().back() == "UnhookWindowsHookEx");
}

}  // namespace
