// RunningAsRoot for both targets.
#include "platform/ProcessUser.h"

#ifdef _WIN32
bool RunningAsRoot() { return false; }
#else
#include <unistd.h>

bool RunningAsRoot() { return ::geteuid() == 0; }
#endif
