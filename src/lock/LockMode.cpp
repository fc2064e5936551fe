// LockOn/LockOff: the window first, the hook second. System-call failures are absorbed and
// retried by the next call of the same operation.
#include "lock/LockMode.h"

#include "lock/KeyboardFilter.h"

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

void LockOn() {
  if (LockWindowStyle != nullptr) LockWindowStyle->assign(fsSystemStayOnTop);
  InstallKeyboardHook();
}

void LockOff() {
  if (LockWindowStyle != nullptr) LockWindowStyle->assign(fsNormal);
  RemoveKeyboardHook();
}
