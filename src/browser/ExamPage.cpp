// ExamPage: the page keeps no log of its own (console messages dropped) and opens no
// windows besides the exam window.
#include "browser/ExamPage.h"

ExamPage::ExamPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
