// TCEFWindowParent: gives the browser view its whole client area on every resize.
#include "browser/TCEFWindowParent.h"

TCEFWindowParent::TCEFWindowParent(QWidget* parent) : QWidget(parent) {}

void TCEFWindowParent::SetBrowserView(QWidget* view) {
  m_view = view;
  if (m_view != nullptr) {
    m_view->setParent(this);
    m_view->setGeometry(rect());
    m_view->show();
  }
}

void TCEFWindowParent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_view != nullptr) m_view->setGeometry(rect());
}
