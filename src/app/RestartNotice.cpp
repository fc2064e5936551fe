// The restart notice: plain Qt Widgets on the xcb platform, the settings read as the client
// reads them, nothing written.
#include "app/RestartNotice.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <string>

#include "platform/Journal.h"
#include "platform/x11/X11Platform.h"
#include "settings/ExamSettings.h"
#include "settings/LoadConfig.h"

int RunRestartNotice(int argc, char** argv) {
  JournalEnable();
  const std::string platformError = SelectX11Platform();
  if (!platformError.empty()) return 1;
  // How long the notice shows, in seconds (at most an hour); the notice's own arguments are
  // not Qt's.
  int seconds = 0;
  if (argc > 2) {
    bool ok = false;
    seconds = QString::fromLocal8Bit(argv[2]).toInt(&ok);
    if (!ok || seconds < 0 || seconds > 3600) seconds = 0;
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  // A settings file that cannot be read leaves the built-in password in force.
  LoadConfig();
  const QString password = QString::fromStdString(ConfigPassword);

  QWidget window(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window.setWindowTitle(QStringLiteral("Quorvex restart notice"));
  window.setStyleSheet(QStringLiteral("background:#1d2b3a; color:#ffffff;"));
  auto* layout = new QVBoxLayout(&window);
  layout->addStretch(2);
  auto* text = new QLabel(QString::fromUtf8(u8"考试客户端正在重新启动，请联系监考老师\n"
                                            u8"The exam client is restarting. Please call the "
                                            u8"invigilator."),
                          &window);
  QFont big = text->font();
  big.setPixelSize(32);
  text->setFont(big);
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  layout->addStretch(1);
  auto* field = new QLineEdit(&window);
  field->setEchoMode(QLineEdit::Password);
  field->setFixedWidth(420);
  field->setStyleSheet(QStringLiteral("background:#ffffff; color:#000000;"));
  field->setPlaceholderText(QString::fromUtf8(u8"监考老师退出密码 / Invigilator's exit password"));
  layout->addWidget(field, 0, Qt::AlignHCenter);
  layout->addStretch(2);

  QObject::connect(field, &QLineEdit::returnPressed, &app, [&] {
    if (field->text() == password) {
      JournalNote("restart notice: the exit password was entered; the session ends");
      app.exit(0);
    } else {
      field->clear();
    }
  });
  if (QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->geometry());
  window.showFullScreen();
  window.activateWindow();
  field->setFocus();
  // The notice ends by itself after its time, with status 2; the display going away or a
  // TERM end it with another status than 0, which does not end the session.
  if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, [&app] { app.exit(2); });
  return app.exec();
}
