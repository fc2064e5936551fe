// TForm. The maximised size is applied at once, so that the layout computed right after
// setting the state already sees the screen's size.
#include "toolkit/TForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "toolkit/Controls.h"

TForm::TForm(QWidget* parent) : QWidget(parent), FormStyle([this] { return Handle(); }) {}

void TForm::SetWindowState(TWindowState state) {
  if (state == wsMaximized) {
    if (QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen()) {
      setGeometry(s->availableGeometry());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    setWindowState(windowState() & ~Qt::WindowMaximized);
  }
}

void TForm::SetBorderStyle(TBorderStyle style) {
  setWindowFlag(Qt::FramelessWindowHint, style == bsNone);
}

HWND TForm::Handle() const {
  QWindow* w = windowHandle();
  if (w == nullptr) return nullptr;
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w->winId()));
}

void TForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignChildren(this);
}
