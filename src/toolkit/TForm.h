// The toolkit's form: window state, border style and form style on a top-level QWidget.
// Aligned children are docked on every resize.
#pragma once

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

  // The native handle that the platform layer acts on: the top-level window's id, read
  // through its QWindow so that it stays right even if Qt ever re-creates the window.
  HWND Handle() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
