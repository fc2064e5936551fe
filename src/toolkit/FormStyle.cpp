// Applying a changed form style: topmost band in or out, nothing moved, sized or activated.
#include "toolkit/FormStyle.h"

void TFormStyleProperty::assign(TFormStyle style) {
  if (style == m_style) return;
  m_style = style;
  SetWindowPos(m_handle(), style == fsSystemStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  if (OnChange) OnChange(style);
}
