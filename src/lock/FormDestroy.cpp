// The main window's destroy handler: destroying the window always leaves lock mode.
#include "lock/LockMode.h"
#include "ui/uMain.h"

void TForm1::FormDestroy(QObject*) { LockOff(); }
