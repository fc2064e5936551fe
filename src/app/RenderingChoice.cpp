// The rendering choice: the GL renderer probed on X11, Qt Quick's backend set from it.
#include "app/RenderingChoice.h"

#include <QByteArray>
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
  if (!IsSoftwareRenderer(ProbeGLRenderer())) return;
  // The engine follows: with the software backend it composites on the CPU as well.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // One raster worker in each renderer: a page that changes a little at a time (a ticking
  // clock) has one tile to raster, and every further worker only wakes to find no work.
  // Switches in the environment come after it, and the last of a name is the one that counts.
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          "--num-raster-threads=1" + (flags.isEmpty() ? QByteArray() : " " + flags));
#endif
}
