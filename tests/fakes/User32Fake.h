// A recording stand-in for the user32 surface: every call is logged in order, and each
// operation can be told to fail.
#pragma once

#include <string>
#include <vector>

#include "platform/user32.h"

namespace user32fake {

struct Call {
  std::string name;
  std::vector<long long> args;
  bool operator==(const Call&) const = default;
};

// Calls since the last Reset, oldest first.
std::vector<Call>& Calls();
// Forgets the calls and the failure settings; handles start again at 1.
void Reset();

// SetWindowsHookExW returns null while true.
extern bool FailHookInstall;
// UnhookWindowsHookEx returns FALSE while true.
extern bool FailUnhook;
// What GetKeyState answers.
extern SHORT KeyStateAnswer;
// What CallNextHookEx answers.
extern LRESULT NextHookAnswer;
// The procedure passed to the last successful SetWindowsHookExW.
extern HOOKPROC InstalledProc;

std::vector<std::string> Names();

}  // namespace user32fake
