// The low-level keyboard hook procedure of lock mode: swallows task-switching, shell and
// window-closing keys; lets everything else through.
#pragma once

#include "platform/user32.h"

LRESULT CALLBACK KeyboardFilterProc(int nCode, WPARAM wParam, LPARAM lParam);
