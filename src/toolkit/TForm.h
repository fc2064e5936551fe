// The toolkit's form: window state, border style and form style on a top-level QWidget.
// Aligned children are docked on every resize.
#pragma once

#include <QScreen>
#include <QSet>
#include <QWidget>

#include "toolkit/FormStyle.h"

enum TWindowState { wsNormal, wsMaximized };
enum TBorderStyle { bsSizeable, bsNone };

class TForm : public QWidget {
  Q_OBJECT

 public:
  explicit TForm(QWidget* parent = nullptr);

  void SetWindowState(TWindowState state);
  void SetBorderStyle(TBorderStyle style);

  // Switching between fsNormal and fsSystemStayOnTop never re-creates the native window.
  TFormStyleProperty FormStyle;

  // The native handle that the platform layer acts on: the top-level window's id while it
  // exists, null before it is created and after it is gone. Asking never creates one.
  HWND Handle() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // A close request terminates the application; the window itself goes when destroyed.
  void closeEvent(QCloseEvent* event) override;

 private:
  void coverScreen(QScreen* screen);
  // The screen that the maximised window covers, and that the covering follows.
  QScreen* coveredScreen() const;
  void followScreens();

  bool m_maximized = false;
  // The screens whose size changes the form follows (each through one connection).
  QSet<QScreen*> m_followedScreens;
};
