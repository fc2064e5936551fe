// TApplication: the message loop's error catch.
#include "toolkit/TApplication.h"

#include <exception>

#include "toolkit/Dialogs.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  } catch (...) {
    ShowErrorBox("An unknown error occurred.");
  }
  return false;
}

void TApplication::Terminate() { QCoreApplication::quit(); }
