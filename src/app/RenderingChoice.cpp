// The rendering choice: the GL renderer probed on X11, Qt Quick's backend set from it.
#include "app/RenderingChoice.h"

#include <QQuickWindow>
#include <QtGlobal>

#include "app/SoftwareRenderer.h"
#ifndef _WIN32
#include "platform/x11/GLRendererProbe.h"
#endif

void ChooseRendering() {
#ifndef _WIN32
  for (const char* chosen : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QMLSCENE_DEVICE"}) {
    if (!qEnvironmentVariableIsEmpty(chosen)) return;
  }
  // The engine follows: with the software backend it composites on the CPU as well.
  if (IsSoftwareRenderer(ProbeGLRenderer()))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
}
