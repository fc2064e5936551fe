// Choosing Qt's xcb platform before the application object exists.
#include "platform/x11/X11Platform.h"

#include <QByteArray>
#include <QtGlobal>

std::string SelectX11Platform() {
  const QByteArray named = qgetenv("QT_QPA_PLATFORM");
  // Without this, Qt would pick Wayland where its plugin is installed and a Wayland session
  // runs, and lock mode would find no X connection.
  if (named.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    return {};
  }
  if (named == "xcb" || named.startsWith("xcb:")) return {};
  return "提示：锁屏模式需要 X11 (xcb) 平台，而环境变量 QT_QPA_PLATFORM 指定了 \"" +
         named.toStdString() + "\"。请取消该设置或设为 xcb 后重新启动。";
}
