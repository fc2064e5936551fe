// Lock mode: the main window in the topmost band plus the desktop-wide keyboard filter.
#pragma once

#include "platform/user32.h"
#include "toolkit/FormStyle.h"

// The installed hook, or null while none is installed.
extern HHOOK KeyboardHook;

// The form style of the main window, which lock mode switches. The window points this at
// its own style while it exists.
extern TFormStyleProperty* LockWindowStyle;

void LockOn();
void LockOff();
void InstallKeyboardHook();
bool RemoveKeyboardHook();
