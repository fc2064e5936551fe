// EngineApp: the engine application object. In an engine subprocess it runs that process's
// whole work; in the main process it checks the engine's files, creates the application
// object and starts the engine with an off-the-record profile.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QWebEngineProfile;
class TApplication;

class TCefApplication {
 public:
  TCefApplication(int argc, char** argv);
  ~TCefApplication();

  // True in the main process once the engine is ready; false in an engine subprocess after
  // its work has run, and false when the engine cannot be loaded or started.
  bool IsMainProcess();

  // Exit status of the process: the engine's own for a subprocess, otherwise 0.
  int ExitStatus() const { return m_exitStatus; }

  TApplication* Application() const { return m_app.get(); }

  // The engine files that must be present and usable before the engine starts (resource
  // packs that the engine can read, the helper executable); empty when all are. Each entry
  // names a file that is missing or unusable.
  static std::vector<std::string> UnusableEngineFiles();

 private:
  int m_argc;
  char** m_argv;
  int m_exitStatus = 0;
  // The main process's command line as the application object and the engine see it.
  std::vector<std::string> m_args;
  std::vector<char*> m_appArgv;
  int m_appArgc = 0;
  std::unique_ptr<TApplication> m_app;
  std::unique_ptr<QWebEngineProfile> m_profile;
};

// The process-wide engine application object.
extern std::unique_ptr<TCefApplication> EngineApp;
void CreateEngineApp(int argc, char** argv);
void DestroyEngineApp();

// True for a command line that starts an engine subprocess (one with --type=).
bool IsEngineSubprocessCommandLine(int argc, char** argv);
