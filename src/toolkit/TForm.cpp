// TForm. The maximised size is applied at once, so that the layout computed right after
// setting the state already sees the screen's size.
#include "toolkit/TForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "toolkit/Controls.h"
#include "toolkit/TApplication.h"

TForm::TForm(QWidget* parent) : QWidget(parent), FormStyle([this] { return Handle(); }) {}

void TForm::SetWindowState(TWindowState state) {
  if (state == wsMaximized) {
    // The whole screen, panels and docks included (see showEvent).
    if (QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen()) {
      setGeometry(s->geometry());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    setWindowState(windowState() & ~Qt::WindowMaximized);
  }
  m_maximized = state == wsMaximized;
}

void TForm::SetBorderStyle(TBorderStyle style) {
  // Qt applies changed window flags by setting the parent anew, which forgets the window
  // state and geometry set before; the border changes nothing else.
  const Qt::WindowStates state = windowState();
  const QRect geometry = this->geometry();
  setWindowFlag(Qt::FramelessWindowHint, style == bsNone);
  setGeometry(geometry);
  setWindowState(state);
}

HWND TForm::Handle() const {
  // The native window as it stands; never one created for the asking (winId() would make a
  // new one for a window whose native window is gone).
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(internalWinId()));
}

void TForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignChildren(this);
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Asked of the window manager once the window is mapped: full-screen, the one state that
  // covers the panels and docks too (a maximised window stops at the struts they reserve).
  // Only where a window manager is asked (X11); elsewhere the maximised geometry stands.
  if (m_maximized && windowHandle() != nullptr && QGuiApplication::platformName() == "xcb")
    windowHandle()->setWindowStates(Qt::WindowFullScreen);
}

void TForm::closeEvent(QCloseEvent* event) {
  // A close request ends the application, as the toolkit's main form does; the window and
  // its native window stay until the window is destroyed, so that its destroy handler still
  // acts on them (Qt would otherwise destroy the native window with the close).
  event->ignore();
  TApplication::Terminate();
}
