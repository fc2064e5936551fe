// The exam window's page: what a page may ask of the client besides navigating (dialogs,
// new windows, files, console output) is decided here.
#pragma once

#include <QWebEnginePage>

class ExamPage : public QWebEnginePage {
  Q_OBJECT

 public:
  ExamPage(QWebEngineProfile* profile, QObject* parent);

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};
