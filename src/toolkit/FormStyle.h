// The form style of a window (normal or stay-on-top) with the toolkit's rule: setting the
// style it already has does nothing; a change is applied at once through SetWindowPos,
// without re-creating the window.
#pragma once

#include <functional>

#include "platform/user32.h"

enum TFormStyle { fsNormal, fsSystemStayOnTop };

class TFormStyleProperty {
 public:
  // handle gives the window's native handle at the moment the style is applied.
  explicit TFormStyleProperty(std::function<HWND()> handle) : m_handle(std::move(handle)) {}

  TFormStyle value() const { return m_style; }
  void assign(TFormStyle style);

  // Called after a change has been applied.
  std::function<void(TFormStyle style)> OnChange;

 private:
  std::function<HWND()> m_handle;
  TFormStyle m_style = fsNormal;
};
