// LockOn/LockOff: the window first, the hook second. System-call failures are absorbed and
// retried by the next call of the same operation.
#include "lock/LockMode.h"

#include "lock/KeyboardFilter.h"
#include "platform/Journal.h"

HHOOK KeyboardHook = nullptr;
TFormStyleProperty* LockWindowStyle = nullptr;

void InstallKeyboardHook() {
  if (KeyboardHook != nullptr) return;
  KeyboardHook =
      SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardFilterProc, GetModuleHandleW(nullptr), 0);
}

bool RemoveKeyboardHook() {
  if (KeyboardHook == nullptr) return false;
  if (!UnhookWindowsHookEx(KeyboardHook)) return false;
  KeyboardHook = nullptr;
  return true;
}

namespace {
// The lock's last state as logged: the log has one line per change, not per call.
bool g_loggedOn = false;
}  // namespace

void LockOn() {
  if (!g_loggedOn) JournalNote("lock mode on");
  g_loggedOn = true;
  if (LockWindowStyle != nullptr) LockWindowStyle->assign(fsSystemStayOnTop);
  InstallKeyboardHook();
}

void LockOff() {
  if (g_loggedOn) JournalNote("lock mode off");
  g_loggedOn = false;
  if (LockWindowStyle != nullptr) LockWindowStyle->assign(fsNormal);
  RemoveKeyboardHook();
}
