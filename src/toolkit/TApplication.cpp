// TApplication: the message loop's error catch, and the close hold.
#include "toolkit/TApplication.h"

#include <QCloseEvent>
#include <QWidget>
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

TApplication::CloseHold::CloseHold(QWidget* window) : m_window(window) {
  if (window != nullptr) window->installEventFilter(this);
}

TApplication::CloseHold::~CloseHold() {
  if (m_window.isNull()) return;
  m_window->removeEventFilter(this);
  if (m_requested) {
    // Posted ahead of everything that the holds release after this one.
    QMetaObject::invokeMethod(
        m_window.data(),
        [w = m_window] {
          if (!w.isNull()) w->close();
        },
        Qt::QueuedConnection);
  }
}

bool TApplication::CloseHold::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_window.data() || event->type() != QEvent::Close) return false;
  event->ignore();
  m_requested = true;
  if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box != m_window)
    box->close();
  return true;
}
