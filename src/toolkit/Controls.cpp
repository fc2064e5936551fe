// Docking and auto-sizing. Docking follows the parent's size and the children's visibility,
// which is all the toolkit recomputes; positions set by hand are never touched.
#include "toolkit/Controls.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr const char* kAlignProperty = "quorvexAlign";
}

TAlign AlignOf(const QWidget* w) {
  QVariant v = w->property(kAlignProperty);
  return v.isValid() ? static_cast<TAlign>(v.toInt()) : alNone;
}

void SetAlignOf(QWidget* w, TAlign align) {
  w->setProperty(kAlignProperty, static_cast<int>(align));
  if (w->parentWidget() != nullptr) AlignChildren(w->parentWidget());
}

bool IsAligned(const QWidget* w) { return AlignOf(w) != alNone; }

void AlignChildren(QWidget* parent) {
  QRect free = parent->contentsRect();
  QWidget* client = nullptr;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr || w->isWindow() || w->isHidden()) continue;
    switch (AlignOf(w)) {
      case alTop:
        w->setGeometry(free.left(), free.top(), free.width(), w->height());
        free.setTop(free.top() + w->height());
        break;
      case alBottom:
        w->setGeometry(free.left(), free.bottom() + 1 - w->height(), free.width(), w->height());
        free.setBottom(free.bottom() - w->height());
        break;
      case alClient:
        client = w;
        break;
      case alNone:
        break;
    }
  }
  if (client != nullptr) client->setGeometry(free);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  setAutoFillBackground(true);
  setContentsMargins(1, 1, 1, 1);
}

void TPanel::SetAlign(TAlign align) {
  m_align = align;
  SetAlignOf(this, align);
}

void TPanel::SetColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Window, color);
  setPalette(p);
}

void TPanel::SetBevelColor(const QColor& color) {
  m_bevelColor = color;
  update();
}

void TPanel::SetHeight(int height) {
  resize(width(), height);
  if (parentWidget() != nullptr) AlignChildren(parentWidget());
}

void TPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setPen(m_bevelColor);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  AlignChildren(this);
}

bool TPanel::event(QEvent* event) {
  const bool handled = QFrame::event(event);
  // A docked panel that is hidden or shown gives its room to the client, or takes it back.
  if ((event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent) &&
      m_align != alNone && parentWidget() != nullptr) {
    AlignChildren(parentWidget());
  }
  return handled;
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setMargin(0);
  setIndent(0);
  setTextFormat(Qt::PlainText);
}

void TLabel::SetText(const std::string& text) {
  setText(QString::fromStdString(text));
  autoSize();
}

void TLabel::SetFontSize(int points) {
  QFont f = font();
  f.setPointSize(points);
  setFont(f);
  autoSize();
}

void TLabel::SetFontColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

void TLabel::SetFontFamily(const QString& family) {
  QFont f = font();
  f.setFamily(family);
  setFont(f);
  autoSize();
}

void TLabel::autoSize() { resize(sizeHint()); }

void TLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  if (OnDblClick) OnDblClick(this);
}
