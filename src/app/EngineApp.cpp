// EngineApp on Qt WebEngine. One executable plays both roles: the engine is told to start
// this same executable for its subprocesses, which hand their command line straight to the
// engine's process main without creating any GUI.
#include "app/EngineApp.h"

#include <QtWebEngineCore/private/qtwebenginecoreglobal_p.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/EngineSwitches.h"
#include "app/ResourcePack.h"
#include "browser/TChromium.h"
#include "platform/ExecutablePath.h"
#include "platform/ProcessUser.h"
#include "platform/x11/X11Platform.h"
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

// Settings the engine must start with, set before anything of it runs. Every process of the
// engine inherits this environment.
void prepareEngineEnvironment() {
  // The engine's subprocesses are this executable. They find the engine's files where the
  // main process verified them.
  qputenv("QTWEBENGINEPROCESS_PATH", QByteArray::fromStdString(ExecutablePath()));
  qputenv("QTWEBENGINE_RESOURCES_PATH", resourcesPath().toLocal8Bit());
  qputenv("QTWEBENGINE_LOCALES_PATH", localesPath().toLocal8Bit());
  // Chromium's sandbox stays on; it cannot start as root, so only there is it turned off.
  if (RunningAsRoot()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // No remote debugging from the environment; the engine's log off. Flags from the
  // environment are kept (--disable-gpu on a machine without one), except any that would
  // open the engine to a debugger or write to disk.
  qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  const std::string kept =
      WithoutWithheldSwitches(std::string_view(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          QByteArray("--log-level=3 --disable-logging") +
              (kept.empty() ? QByteArray() : " " + QByteArray::fromStdString(kept)));
  // Layout values are device pixels: no scaling of the window by the screen's density.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  // Nothing goes to disk: Qt keeps no shader cache, and neither does Mesa in any process of
  // the tree (it would write under the account's home, whatever HOME says).
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  qputenv("MESA_SHADER_CACHE_DISABLE", "true");
  qputenv("MESA_GLSL_CACHE_DISABLE", "true");
  // Without a session bus, D-Bus clients in the engine would start one (dbus-launch), which
  // writes its address under the home; with an address that names none, they go without.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  }
  // The engine's start-up report is a log line; the client keeps no log.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  // Qt's own dialogs keep their state in the account's settings (the colour dialog of a
  // page's colour field its custom colours, in QtProject.conf). The client uses no settings
  // file: the account's settings folder is one below /dev/null, which can never exist, so
  // such state lives in memory for the run and nothing is read or written.
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/quorvex"));
  }
}

// Once the GUI is up, the process and the engine processes it starts write nothing to the
// terminal or the session's log: the engine's notes, its subprocesses' errors and those of
// the libraries below it all end here. Failures the user must see are boxes.
void silenceStandardStreams() {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
}

}  // namespace

std::vector<std::string> TCefApplication::UnusableEngineFiles() {
  std::vector<std::string> unusable;
  const QString resources = resourcesPath();
  for (const char* name : {"qtwebengine_resources.pak", "qtwebengine_resources_100p.pak"}) {
    const QString path = QDir(resources).filePath(QString::fromLatin1(name));
    if (!IsResourcePackFile(path.toStdString())) unusable.push_back(path.toStdString());
  }
  const QString enUs = QDir(localesPath()).filePath(QStringLiteral("en-US.pak"));
  if (!IsResourcePackFile(enUs.toStdString())) unusable.push_back(enUs.toStdString());
  const std::string self = ExecutablePath();
  if (self.empty() || ::access(self.c_str(), X_OK) != 0) {
    unusable.push_back("the engine's helper executable " + self);
  }
  return unusable;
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
  // The engine reads its switches from this command line too: the withheld ones stay out.
  std::vector<std::string> args;
  for (int i = 1; i < m_argc; ++i) args.emplace_back(m_argv[i]);
  m_args.assign(1, m_argc > 0 ? m_argv[0] : "quorvex");
  for (std::string& a : WithoutWithheldSwitches(args)) m_args.push_back(std::move(a));
  for (std::string& a : m_args) m_appArgv.push_back(a.data());
  m_appArgv.push_back(nullptr);
  m_appArgc = static_cast<int>(m_args.size());
#ifndef _WIN32
  const std::string platformError = SelectX11Platform();  // before the application object
#endif
  m_app = std::make_unique<TApplication>(m_appArgc, m_appArgv.data());
#ifndef _WIN32
  if (!platformError.empty()) {
    ShowErrorBox(platformError);
    m_exitStatus = 1;
    return false;
  }
#endif
  QCoreApplication::setApplicationName(QStringLiteral("quorvex"));

  const std::vector<std::string> unusable = UnusableEngineFiles();
  if (!unusable.empty()) {
    std::string text = "The browser engine cannot start. These files are missing or unusable:";
    for (const std::string& m : unusable) text += "\n" + m;
    ShowErrorBox(text);
    m_exitStatus = 1;
    return false;
  }
  silenceStandardStreams();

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

namespace {

// The account's home as the engine finds it: HOME, or the password database's entry.
std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* pw = ::getpwuid(::getuid());
  return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

std::string_view withoutTrailingSlashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

}  // namespace

// Folders the engine creates that the client refuses, as they would be refused where the
// user cannot write; every other call is the system's. The executable's own definition is
// the one that the engine library's calls reach.
// - The engine's subprocesses look for their translations in a "locales" folder beside the
//   executable before they take the folder they are given, and create that folder when it
//   is missing.
// - The first https page makes the engine open the account's certificate store
//   ($HOME/.pki/nssdb), creating it when it is missing. Without the folder the engine keeps
//   its certificate state in memory (see NSS_InitReadWrite below).
extern "C" int mkdir(const char* path, mode_t mode) {
  static const std::string besideExecutable = ExecutableDirectory() + "locales";
  static const std::string home(withoutTrailingSlashes(homeDirectory()));
  static const std::string store = home.empty() ? "" : (home == "/" ? "" : home) + "/.pki";
  const std::string_view p = withoutTrailingSlashes(path);
  const bool refused = (!besideExecutable.empty() && p == besideExecutable) ||
                       (!store.empty() && (p == store || p == store + "/nssdb"));
  if (refused) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_mkdirat, AT_FDCWD, path, mode));
}

// The engine opens the account's certificate store read-write. An existing store is opened
// read-only instead: the certificates the account trusts are still trusted, and nothing is
// written to it. Where it cannot be opened (no store) the engine starts its certificate
// library without one, in memory. The result is the library's SECStatus (0 success, -1
// failure), which the engine checks.
extern "C" int NSS_InitReadWrite(const char* configdir) {
  using Init = int (*)(const char*);
  static const auto readOnly = reinterpret_cast<Init>(::dlsym(RTLD_NEXT, "NSS_Init"));
  if (readOnly == nullptr) return -1;
  return readOnly(configdir);
}
