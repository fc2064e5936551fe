// KeyboardFilterProc. Runs for every key event of the desktop while the hook is in place,
// so it allocates nothing, does no I/O and makes at most one system call per event.
#include "lock/KeyboardFilter.h"

LRESULT CALLBACK KeyboardFilterProc(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode != HC_ACTION) return CallNextHookEx(nullptr, nCode, wParam, lParam);
  if (wParam != WM_KEYDOWN && wParam != WM_KEYUP && wParam != WM_SYSKEYDOWN &&
      wParam != WM_SYSKEYUP) {
    return 0;
  }
  const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  const DWORD vk = event->vkCode;
  const bool alt = (event->flags & LLKHF_ALTDOWN) != 0;

  if (vk == VK_TAB && alt) return 1;
  if (vk == VK_ESCAPE && alt) return 1;
  if (vk >= VK_F7 && vk <= VK_F12) return 1;
  if (vk == VK_LWIN) return 1;
  if (vk == VK_RWIN) return 1;
  if (vk == VK_APPS) return 1;
  if (vk == VK_ESCAPE && (static_cast<unsigned short>(GetKeyState(VK_CONTROL)) & 0x8000) != 0) {
    return 1;
  }
  if (vk == VK_F4 && alt) return 1;
  if (vk == VK_SPACE && alt) return 1;
  return 0;
}
