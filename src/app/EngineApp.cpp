// EngineApp on Qt WebEngine. One executable plays both roles: the engine is told to start
// this same executable for its subprocesses, which hand their command line straight to the
// engine's process main without creating any GUI.
#include "app/EngineApp.h"

#include <QtWebEngineCore/private/qtwebenginecoreglobal_p.h>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cstdlib>
#include <cstring>

#include "browser/TChromium.h"
#include "platform/ExecutablePath.h"
#include "platform/ProcessUser.h"
#include "toolkit/Dialogs.h"
#include "toolkit/TApplication.h"

std::unique_ptr<TCefApplication> EngineApp;

void CreateEngineApp(int argc, char** argv) {
  EngineApp = std::make_unique<TCefApplication>(argc, argv);
}

void DestroyEngineApp() { EngineApp.reset(); }

bool IsEngineSubprocessCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--type=", 7) == 0) return true;
  }
  return false;
}

namespace {

QString envOr(const char* name, const QString& fallback) {
  const QByteArray v = qgetenv(name);
  return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
}

QString resourcesPath() {
  return envOr("QTWEBENGINE_RESOURCES_PATH",
               QLibraryInfo::path(QLibraryInfo::DataPath) + "/resources");
}

QString localesPath() {
  return envOr("QTWEBENGINE_LOCALES_PATH",
               QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtwebengine_locales");
}

// Settings the engine must start with, set before anything of it runs.
void prepareEngineEnvironment() {
  // The engine's subprocesses are this executable. They find the engine's files where the
  // main process verified them. (The zygote still makes an empty locales folder beside the
  // executable when there is none; the build and the installation carry one.)
  qputenv("QTWEBENGINEPROCESS_PATH", QByteArray::fromStdString(ExecutablePath()));
  qputenv("QTWEBENGINE_RESOURCES_PATH", resourcesPath().toLocal8Bit());
  qputenv("QTWEBENGINE_LOCALES_PATH", localesPath().toLocal8Bit());
  // Chromium's sandbox stays on; it cannot start as root, so only there is it turned off.
  if (RunningAsRoot()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // No remote debugging from the environment; the engine's log off.
  qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  QByteArray flags = "--log-level=3 --disable-logging";
  // Flags from the environment are kept (--disable-gpu on a machine without one), except
  // any that would open the engine to a debugger.
  for (const QByteArray& flag : qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ')) {
    if (flag.isEmpty() || flag.startsWith("--remote-debugging") ||
        flag.startsWith("--auto-open-devtools"))
      continue;
    flags += " " + flag;
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  // Layout values are device pixels: no scaling of the window by the screen's density.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  // Qt writes nothing to disk either: no shader cache under the user's home.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  // The engine's start-up report is a log line; the client keeps no log.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

}  // namespace

std::vector<std::string> TCefApplication::MissingEngineFiles() {
  std::vector<std::string> missing;
  const QString resources = resourcesPath();
  for (const char* name : {"qtwebengine_resources.pak", "qtwebengine_resources_100p.pak"}) {
    const QString path = QDir(resources).filePath(QString::fromLatin1(name));
    if (!QFileInfo(path).isReadable()) missing.push_back(path.toStdString());
  }
  const QString locales = localesPath();
  const QString enUs = QDir(locales).filePath(QStringLiteral("en-US.pak"));
  if (!QFileInfo(enUs).isReadable()) missing.push_back(enUs.toStdString());
  const std::string self = ExecutablePath();
  if (self.empty() || ::access(self.c_str(), X_OK) != 0) {
    missing.push_back("the engine's helper executable " + self);
  }
  return missing;
}

TCefApplication::TCefApplication(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

TCefApplication::~TCefApplication() {
  // Reverse order of start-up: the engine's profile, then the application object.
  TChromium::SetEngineProfile(nullptr);
  m_profile.reset();
  m_app.reset();
}

bool TCefApplication::IsMainProcess() {
  if (IsEngineSubprocessCommandLine(m_argc, m_argv)) {
    // A core application object only, no GUI: the engine asks it where its files are.
    QCoreApplication core(m_argc, m_argv);
    m_exitStatus = QtWebEngineCore::processMain(m_argc, const_cast<const char**>(m_argv));
    return false;
  }

  prepareEngineEnvironment();
  m_app = std::make_unique<TApplication>(m_argc, m_argv);
  QCoreApplication::setApplicationName(QStringLiteral("quorvex"));

  const std::vector<std::string> missing = MissingEngineFiles();
  if (!missing.empty()) {
    std::string text = "The browser engine cannot start. These files are missing or unreadable:";
    for (const std::string& m : missing) text += "\n" + m;
    ShowErrorBox(text);
    m_exitStatus = 1;
    return false;
  }

  try {
    // A profile without a storage name is off the record: cache, cookies and storage live
    // in memory only and end with the run.
    m_profile = std::make_unique<QWebEngineProfile>();
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_profile->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
  } catch (...) {
    m_exitStatus = 1;
    return false;
  }
  TChromium::SetEngineProfile(m_profile.get());
  return true;
}
