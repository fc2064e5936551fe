// Who the process runs as.
#pragma once

// True when the process runs with the superuser's rights; never on Windows, where the
// engine's sandbox works for every user.
bool RunningAsRoot();
