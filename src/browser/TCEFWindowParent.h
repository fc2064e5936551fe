// The host control in which the browser draws; the browser always fills it.
#pragma once

#include <QWidget>

class TCEFWindowParent : public QWidget {
  Q_OBJECT

 public:
  explicit TCEFWindowParent(QWidget* parent);

  // The browser's view, once one has been created inside this host.
  void SetBrowserView(QWidget* view);
  QWidget* BrowserView() const { return m_view; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* m_view = nullptr;
};
