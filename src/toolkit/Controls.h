// The toolkit controls that Qt lacks in the toolkit's shape: panels that dock to an edge or
// fill their parent, with a one-pixel bevel, and labels that size themselves to their text.
#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <functional>
#include <string>

enum TAlign { alNone, alTop, alBottom, alClient };

// Re-runs the docking of the aligned children of parent: top ones stacked from the top,
// bottom ones from the bottom, the client one in what remains. Hidden children take no room.
void AlignChildren(QWidget* parent);

class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent);

  TAlign Align() const { return m_align; }
  void SetAlign(TAlign align);
  void SetColor(const QColor& color);
  void SetBevelColor(const QColor& color);
  // Height that an alTop/alBottom panel keeps while docked.
  void SetHeight(int height);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  TAlign m_align = alNone;
  QColor m_bevelColor = QColor(0xC0, 0xC0, 0xC0);
};

// A host whose aligned children are docked whenever it is resized (the form's client area).
bool IsAligned(const QWidget* w);
TAlign AlignOf(const QWidget* w);
void SetAlignOf(QWidget* w, TAlign align);

class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent);
  // Text and font changes resize the label to fit at once, as the toolkit's AutoSize does.
  void SetText(const std::string& text);
  void SetFontSize(int points);
  void SetFontColor(const QColor& color);
  void SetFontFamily(const QString& family);

  std::function<void(QObject* sender)> OnDblClick;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void autoSize();
};
