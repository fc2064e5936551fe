// A page's own dialog: alert, confirm, prompt, or the question whether to leave the page.
// It is a window of its own above the exam window, titled with the origin that asked, and it
// holds nothing but that page: the exam window's bars, the exit bar above all, stay in use
// while it is open.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QCheckBox;
class QLineEdit;

class PageDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Kind { Alert, Confirm, Prompt, Leave };

  struct Answer {
    bool accepted = false;
    QString text;                  // What a prompt held when it was accepted.
    bool suppressFurther = false;  // The user asked for no more dialogs from this page.
  };

  // Shows the dialog over the middle of area (the browser view), as a window that belongs
  // to area's window, and waits for it in an event loop of its own, in which every other
  // window and handler of the client goes on. Ends unanswered (not accepted) when the
  // application is told to quit or Dismiss is called.
  static Answer Ask(Kind kind, const QUrl& origin, const QString& message,
                    const QString& defaultText, bool offerSuppress, QWidget* area);

  // Ends the open dialog unanswered, if there is one.
  static void Dismiss();

  // "<scheme>://<host>[:<port>] 显示", the host in its ASCII form; "此网页显示" for an origin
  // that names no host (a document without an origin of its own).
  static QString TitleFor(const QUrl& origin);

  // The longest message shown; a longer one is cut there.
  static constexpr int kMaxMessageChars = 10000;

 private:
  PageDialog(Kind kind, const QUrl& origin, const QString& message, const QString& defaultText,
             bool offerSuppress, QWidget* area);
  void placeOver(QWidget* area);

  QLineEdit* m_input = nullptr;
  QCheckBox* m_suppress = nullptr;
};
