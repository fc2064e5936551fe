// SIGTERM, SIGINT and SIGHUP become a close request to the main window, so that every way
// out leaves lock mode before the process ends.
#pragma once

class QWidget;

void WatchTerminationSignals(QWidget* window);
