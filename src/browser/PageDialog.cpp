// PageDialog on QDialog, shown without modality: the engine asks for a page's dialog from
// inside one of its own tasks and wants the answer when the call returns, so the wait is a
// nested event loop; being non-modal, the dialog leaves the exam window usable meanwhile, and
// the quit that Exit asks for ends this loop with the others.
#include "browser/PageDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QPointer<PageDialog> g_open;

QString messageFor(PageDialog::Kind kind, const QString& message) {
  if (kind == PageDialog::Kind::Leave)
    return QStringLiteral("要离开此网页吗？您所做的更改可能不会保存。");
  if (message.size() <= PageDialog::kMaxMessageChars) return message;
  return message.left(PageDialog::kMaxMessageChars) + QStringLiteral("…");
}

}  // namespace

QString PageDialog::TitleFor(const QUrl& origin) {
  const QString host = origin.host(QUrl::FullyEncoded);
  if (!origin.isValid() || origin.scheme().isEmpty() || host.isEmpty()) {
    return QStringLiteral("此网页显示");
  }
  QString who = origin.scheme() + QStringLiteral("://") + host;
  if (origin.port() != -1) who += QLatin1Char(':') + QString::number(origin.port());
  return who + QStringLiteral(" 显示");
}

PageDialog::PageDialog(Kind kind, const QUrl& origin, const QString& message,
                       const QString& defaultText, bool offerSuppress, QWidget* area)
    : QDialog(area != nullptr ? area->window() : nullptr, Qt::Dialog | Qt::CustomizeWindowHint |
                                                              Qt::WindowTitleHint |
                                                              Qt::WindowCloseButtonHint) {
  setWindowTitle(TitleFor(origin));
  setWindowModality(Qt::NonModal);
  setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  // The page's text as plain text, never as markup, and scrolled when it is long, so that
  // the dialog keeps a size that covers no bar of the exam window.
  auto* text = new QLabel(messageFor(kind, message));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* scroll = new QScrollArea;
  scroll->setWidget(text);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMinimumWidth(360);
  scroll->setMaximumHeight(320);
  scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  layout->addWidget(scroll);

  if (kind == Kind::Prompt) {
    m_input = new QLineEdit(defaultText.left(kMaxMessageChars));
    m_input->selectAll();
    layout->addWidget(m_input);
  }
  if (offerSuppress) {
    m_suppress = new QCheckBox(QStringLiteral("禁止此页再显示对话框(&S)"));
    layout->addWidget(m_suppress);
  }

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok =
      buttons->addButton(kind == Kind::Leave ? QStringLiteral("离开") : QStringLiteral("确定"),
                         QDialogButtonBox::AcceptRole);
  if (kind != Kind::Alert) {
    buttons->addButton(kind == Kind::Leave ? QStringLiteral("留下") : QStringLiteral("取消"),
                       QDialogButtonBox::RejectRole);
  }
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Enter answers OK wherever the focus is; the button is the dialog's default only once it
  // is inside the dialog.
  ok->setDefault(true);

  placeOver(area);
  if (m_input != nullptr) {
    m_input->setFocus();
  } else {
    ok->setFocus();
  }
}

void PageDialog::placeOver(QWidget* area) {
  QRect over;
  if (area != nullptr && area->isVisible()) {
    over = QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
  } else if (parentWidget() != nullptr) {
    over = parentWidget()->frameGeometry();
  } else if (screen() != nullptr) {
    over = screen()->availableGeometry();
  }
  if (over.isEmpty()) return;
  setMaximumSize(std::max(over.width() * 4 / 5, 200), std::max(over.height() * 4 / 5, 120));
  adjustSize();
  move(over.center() - QPoint(width() / 2, height() / 2));
}

PageDialog::Answer PageDialog::Ask(Kind kind, const QUrl& origin, const QString& message,
                                   const QString& defaultText, bool offerSuppress, QWidget* area) {
  Answer answer;
  QPointer<PageDialog> dialog(
      new PageDialog(kind, origin, message, defaultText, offerSuppress, area));
  QEventLoop loop;
  connect(dialog.data(), &QDialog::finished, &loop, &QEventLoop::quit);
  g_open = dialog;
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  // Returns at once when the application has already been told to quit.
  loop.exec(QEventLoop::DialogExec);
  if (dialog.isNull()) return answer;
  if (g_open == dialog) g_open = nullptr;
  answer.accepted = dialog->result() == QDialog::Accepted;
  if (answer.accepted && dialog->m_input != nullptr) answer.text = dialog->m_input->text();
  answer.suppressFurther = dialog->m_suppress != nullptr && dialog->m_suppress->isChecked();
  dialog->hide();
  dialog->deleteLater();
  return answer;
}

void PageDialog::Dismiss() {
  if (!g_open.isNull()) g_open->reject();
}
