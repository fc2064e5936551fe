// Process entry: the client's own options first (no GUI object for them), then the engine
// application object; only the main process has a GUI.
#include <unistd.h>
#include <QtGlobal>

#include <memory>
#include <string>

#include "QuorvexBuildConfig.h"
#include "app/CommandLine.h"
#include "app/EngineApp.h"
#include "app/RenderingChoice.h"
#include "platform/Journal.h"
#include "platform/TerminationSignals.h"
#include "settings/LoadConfig.h"
#include "toolkit/TApplication.h"
#include "ui/uMain.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// Qt's xcb platform ends the process with exit() when the X server goes away, which runs
// the static destructors while the engine's threads still use the GUI library. The client
// ends at once instead, with status 1, and says why.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QStringLiteral("The X11 connection broke"))) {
    JournalError("exit: the X server went away (status 1)");
    ::_exit(1);
  }
  if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!IsEngineSubprocessCommandLine(argc, argv)) {
    const int option = RunCommandLineOption(argc, argv);
    if (option >= 0) return option;
    previousHandler = qInstallMessageHandler(messageHandler);
    JournalEnable();
    JournalNote(std::string("start: version ") + kBuildVersion + ", settings " + ConfigFilePath() +
                (::access(ConfigFilePath().c_str(), F_OK) == 0 ? "" : " (absent)"));
    ChooseRendering();
  }
  CreateEngineApp(argc, argv);
  if (EngineApp->IsMainProcess()) {
    auto form = std::make_unique<TForm1>();
    WatchTerminationSignals(form.get());
    form->Show();
    EngineApp->Application()->exec();
    // The window goes before the engine: lock mode is left and the browser closed while the
    // engine still runs.
    form.reset();
    JournalNote("exit: status " + std::to_string(EngineApp->ExitStatus()));
  }
  const int status = EngineApp->ExitStatus();
  DestroyEngineApp();
  return status;
}
