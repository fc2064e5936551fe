// The application object: Qt's, with the toolkit's per-message catch. An exception that
// leaves any handler is shown in the standard error box and the loop goes on.
#pragma once

#include <QApplication>
#include <QPointer>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // Tells the message loop to end once the current handler has returned.
  static void Terminate();

  // While a CloseHold lives, a close request to its window (the window manager's, or the
  // one a termination signal becomes) is not carried out but remembered, and a modal box
  // open at that moment is closed, so that the request does not wait on a person. When the
  // hold ends, a remembered request is carried out from the event loop, before anything
  // else that was waiting.
  class CloseHold : public QObject {
   public:
    explicit CloseHold(QWidget* window);
    ~CloseHold() override;
    bool Requested() const { return m_requested; }

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    QPointer<QWidget> m_window;
    bool m_requested = false;
  };
};
