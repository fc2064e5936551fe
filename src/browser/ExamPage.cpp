// ExamPage: the page keeps no log of its own (console messages dropped), opens no windows
// besides the exam window, and its dialogs hold only the page.
#include "browser/ExamPage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include "browser/FileChooser.h"

ExamPage::ExamPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  // A new document starts with no dialogs behind it and none suppressed.
  connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) return;
    m_documentDialogs = 0;
    m_dialogsSuppressed = false;
  });
}

std::optional<PageDialog::Answer> ExamPage::askUser(PageDialog::Kind kind, const QUrl& origin,
                                                    const QString& message,
                                                    const QString& defaultText) {
  QPointer<QWidget> view = QWebEngineView::forPage(this);
  if (m_dialogsSuppressed || view.isNull()) return std::nullopt;
  const bool offerSuppress = ++m_documentDialogs >= 2;
  // The browser area takes no input while its page waits for an answer; the rest of the
  // window does.
  const bool wasEnabled = view->isEnabled();
  const bool hadFocus = view->hasFocus() || view->isAncestorOf(QApplication::focusWidget());
  view->setEnabled(false);
  QPointer<ExamPage> self(this);
  PageDialog::Answer answer =
      PageDialog::Ask(kind, origin, message, defaultText, offerSuppress, view.data());
  if (!view.isNull()) {
    view->setEnabled(wasEnabled);
    if (hadFocus && view->isVisible()) view->setFocus();
  }
  if (!self.isNull() && answer.suppressFurther) m_dialogsSuppressed = true;
  return answer;
}

void ExamPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
  askUser(PageDialog::Kind::Alert, securityOrigin, msg, {});
}

bool ExamPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
  // The engine asks whether to leave a page that wants to stay (beforeunload) as a confirm
  // with this text of its own.
  const bool leaving =
      msg ==
      QCoreApplication::translate(
          "QWebEnginePage",
          "Are you sure you want to leave this page? Changes that you made may not be saved.");
  const auto answer = askUser(leaving ? PageDialog::Kind::Leave : PageDialog::Kind::Confirm,
                              securityOrigin, msg, {});
  if (!answer) return leaving;
  return answer->accepted;
}

bool ExamPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                const QString& defaultValue, QString* result) {
  const auto answer = askUser(PageDialog::Kind::Prompt, securityOrigin, msg, defaultValue);
  if (!answer || !answer->accepted) return false;
  if (result != nullptr) *result = answer->text;
  return true;
}

QStringList ExamPage::chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList&) {
  // A file, or several where the field takes several; never the whole content of a folder.
  if (mode != FileSelectOpen && mode != FileSelectOpenMultiple) return {};
  QWidget* view = QWebEngineView::forPage(this);
  return FileChooser::Choose(view != nullptr ? view->window() : nullptr,
                             mode == FileSelectOpenMultiple);
}
