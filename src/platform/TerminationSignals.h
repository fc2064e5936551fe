// Termination requests from outside become a close request to the main window, so that
// every way out leaves lock mode before the process ends. POSIX: SIGTERM, SIGINT and SIGHUP.
// Windows: the session's close and end-of-session messages already reach the window as a
// close request through the toolkit, so there is nothing to watch.
#pragma once

class QWidget;

void WatchTerminationSignals(QWidget* window);
