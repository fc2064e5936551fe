// The exam window's page: what a page may ask of the client besides navigating (dialogs,
// new windows, files, console output) is decided here.
#pragma once

#include <QWebEnginePage>
#include <optional>

#include "browser/PageDialog.h"

class ExamPage : public QWebEnginePage {
  Q_OBJECT

 public:
  ExamPage(QWebEngineProfile* profile, QObject* parent);

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  // A file field's dialog: files only, in the FileChooser (no rename, delete or new
  // folder, no settings written).
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;

  // The page's dialogs, each in a PageDialog over the browser area. The second dialog of a
  // document and every later one offer to suppress the document's further dialogs; once
  // suppressed, alert returns at once, confirm and prompt answer "cancel", and leaving the
  // page is allowed, so a page can never hold the candidate or the invigilator.
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                        QString* result) override;

 private:
  // Empty when the page's dialogs are suppressed or it has no view to show them over.
  std::optional<PageDialog::Answer> askUser(PageDialog::Kind kind, const QUrl& origin,
                                            const QString& message, const QString& defaultText);

  int m_documentDialogs = 0;  // Dialogs the current document has opened so far.
  bool m_dialogsSuppressed = false;
};
