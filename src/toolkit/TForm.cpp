// TForm. The maximised size is applied at once, so that the layout computed right after
// setting the state already sees the screen's size.
#include "toolkit/TForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "toolkit/Controls.h"
#include "toolkit/TApplication.h"

TForm::TForm(QWidget* parent) : QWidget(parent), FormStyle([this] { return Handle(); }) {
  // A topmost window covers its whole X screen, every monitor of it and any that comes
  // later: nothing beside it on another monitor can be reached while it stays on top. Back
  // to its own monitor after.
  FormStyle.OnChange = [this](TFormStyle) {
    if (QScreen* s = coveredScreen()) coverScreen(s);
  };
  // Monitors that come, go or change while the window is up are covered as they are now.
  connect(qApp, &QGuiApplication::screenAdded, this, [this] { followScreens(); });
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { followScreens(); });
}

QScreen* TForm::coveredScreen() const {
  return screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
}

void TForm::followScreens() {
  // One connection per screen, made when the screen is first seen: setting the state again
  // adds none (Qt refuses a unique connection of a lambda, and plain ones would pile up).
  for (QScreen* s : QGuiApplication::screens()) {
    if (m_followedScreens.contains(s)) continue;
    m_followedScreens.insert(s);
    connect(s, &QScreen::geometryChanged, this, [this] { followScreens(); });
    connect(s, &QObject::destroyed, this, [this, s] { m_followedScreens.remove(s); });
  }
  if (QScreen* s = coveredScreen()) coverScreen(s);
}

void TForm::SetWindowState(TWindowState state) {
  m_maximized = state == wsMaximized;
  if (m_maximized) {
    // The whole screen, panels and docks included.
    if (coveredScreen() != nullptr) followScreens();
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    setMinimumSize(0, 0);
    setWindowState(windowState() & ~Qt::WindowMaximized);
  }
}

void TForm::coverScreen(QScreen* s) {
  if (!m_maximized) return;
  // A window manager sizes a maximised window to the area that panels and docks leave
  // free; as its smallest size the screen's size stays within the rules of maximisation and
  // still covers them, and the window manager keeps the window maximised (a full-screen
  // state would take the maximised one away). Only where a window manager sizes windows
  // (X11); elsewhere the maximised geometry stands.
  // While topmost, the whole X screen: every monitor of it.
  const QRect area = FormStyle.value() == fsSystemStayOnTop ? s->virtualGeometry() : s->geometry();
  if (QGuiApplication::platformName() == "xcb") setMinimumSize(area.size());
  setGeometry(area);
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
  // Delivered before the native window is mapped. The native window that the border style
  // brought anew does not know the widget's maximised state (the widget's state did not
  // change, so setting it again reaches nobody): given here, it goes out with the map, and
  // the window manager maximises the window (X11; elsewhere the geometry stands).
  QWindow* window = windowHandle();
  if (m_maximized && window != nullptr && !(window->windowStates() & Qt::WindowMaximized) &&
      QGuiApplication::platformName() == "xcb")
    window->setWindowStates(window->windowStates() | Qt::WindowMaximized);
}

void TForm::closeEvent(QCloseEvent* event) {
  // A close request ends the application, as the toolkit's main form does; the window and
  // its native window stay until the window is destroyed, so that its destroy handler still
  // acts on them (Qt would otherwise destroy the native window with the close).
  event->ignore();
  TApplication::Terminate();
}
