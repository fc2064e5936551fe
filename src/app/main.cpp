// Process entry: the engine application object first; only the main process has a GUI.
#include <memory>

#include "app/EngineApp.h"
#include "app/RenderingChoice.h"
#include "platform/TerminationSignals.h"
#include "toolkit/TApplication.h"
#include "ui/uMain.h"

int main(int argc, char* argv[]) {
  if (!IsEngineSubprocessCommandLine(argc, argv)) ChooseRendering();
  CreateEngineApp(argc, argv);
  if (EngineApp->IsMainProcess()) {
    auto form = std::make_unique<TForm1>();
    WatchTerminationSignals(form.get());
    form->Show();
    EngineApp->Application()->exec();
    // The window goes before the engine: lock mode is left and the browser closed while the
    // engine still runs.
    form.reset();
  }
  const int status = EngineApp->ExitStatus();
  DestroyEngineApp();
  return status;
}
