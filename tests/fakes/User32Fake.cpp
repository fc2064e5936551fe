// The recording user32 fake.
#include "User32Fake.h"

namespace user32fake {

bool FailHookInstall = false;
bool FailUnhook = false;
SHORT KeyStateAnswer = 0;
LRESULT NextHookAnswer = 0;
HOOKPROC InstalledProc = nullptr;
static long long g_nextHandle = 1;

std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

void Reset() {
  Calls().clear();
  FailHookInstall = false;
  FailUnhook = false;
  KeyStateAnswer = 0;
  NextHookAnswer = 0;
  InstalledProc = nullptr;
  g_nextHandle = 1;
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const Call& c : Calls()) names.push_back(c.name);
  return names;
}

}  // namespace user32fake

using namespace user32fake;

HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId) {
  Calls().push_back(
      {"SetWindowsHookExW", {idHook, hmod != nullptr ? 1 : 0, static_cast<long long>(dwThreadId)}});
  if (FailHookInstall) return nullptr;
  InstalledProc = lpfn;
  return reinterpret_cast<HHOOK>(g_nextHandle++);
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
  Calls().push_back({"UnhookWindowsHookEx", {reinterpret_cast<long long>(hhk)}});
  return FailUnhook ? 0 : 1;
}

LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
  Calls().push_back({"CallNextHookEx",
                     {reinterpret_cast<long long>(hhk), nCode, static_cast<long long>(wParam),
                      static_cast<long long>(lParam)}});
  return NextHookAnswer;
}

SHORT WINAPI GetKeyState(int nVirtKey) {
  Calls().push_back({"GetKeyState", {nVirtKey}});
  return KeyStateAnswer;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                         UINT uFlags) {
  Calls().push_back(
      {"SetWindowPos",
       {reinterpret_cast<long long>(hWnd), reinterpret_cast<long long>(hWndInsertAfter), X, Y, cx,
        cy, static_cast<long long>(uFlags)}});
  return 1;
}

HMODULE WINAPI GetModuleHandleW(const wchar_t*) {
  Calls().push_back({"GetModuleHandleW", {}});
  static char self;
  return reinterpret_cast<HMODULE>(&self);
}
