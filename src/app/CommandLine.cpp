// --version and --help print what an administrator needs to know about this build: its
// version, the exam service built in and where the settings are read. Neither the built-in
// nor any configured exit password is printed.
#include "app/CommandLine.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QuorvexBuildConfig.h"
#include "settings/LoadConfig.h"

#ifndef _WIN32
#include "app/RestartNotice.h"
#endif

namespace {

std::string settingsSource() {
  const std::string path = ConfigFilePath();
#ifndef _WIN32
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr && path != resolved) {
    return path + " (-> " + resolved + ")";
  }
#endif
  return path;
}

void printVersion() {
  std::printf("quorvex %s\nExam service: %s\nSettings: %s\n", kBuildVersion, kBuildServiceLoginUrl,
              settingsSource().c_str());
}

void printHelp() {
  std::printf(
      "Usage: quorvex [--version | --help]\n"
      "\n"
      "Quorvex, a locked-down exam browser. Without options it opens its window on the\n"
      "display in DISPLAY and starts on the exam service's login page, or looks up the exam\n"
      "code preset in the settings file. Only an invigilator with the exit password ends it.\n"
      "\n"
      "  --version  print the version, the built-in exam service and the settings file\n"
      "  --help     print this help\n"
      "\n"
      "Environment: QUORVEX_DEBUG=1 keeps the browser engine's own messages on standard\n"
      "error. The client's events go to the system log (syslog, ident \"quorvex\").\n"
      "\n");
  printVersion();
}

}  // namespace

int RunCommandLineOption(int argc, char** argv) {
  if (argc < 2) return -1;
  const char* a = argv[1];
  if (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-V") == 0) {
    printVersion();
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
    printHelp();
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
#ifndef _WIN32
  if (std::strcmp(a, "--restart-notice") == 0) return RunRestartNotice(argc, argv);
#endif
  return -1;
}
