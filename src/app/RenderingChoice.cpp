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
  // Nothing goes to disk, the probe's context included: Mesa keeps no shader cache in any
  // process of the tree (it would write under the account's home, whatever HOME says).
  qputenv("MESA_SHADER_CACHE_DISABLE", "true");
  qputenv("MESA_GLSL_CACHE_DISABLE", "true");
  // The engine follows: with the software backend it composites on the CPU as well.
  if (IsSoftwareRenderer(ProbeGLRenderer()))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
}
