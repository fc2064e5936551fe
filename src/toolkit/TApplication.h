// The application object: Qt's, with the toolkit's per-message catch. An exception that
// leaves any handler is shown in the standard error box and the loop goes on.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // Tells the message loop to end once the current handler has returned.
  static void Terminate();
};
