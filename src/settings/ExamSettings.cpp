// Storage and initial values of ExamSettings.
#include "settings/ExamSettings.h"

#include "QuorvexBuildConfig.h"

const std::string ServiceLoginURL = kBuildServiceLoginUrl;
const std::string DefaultExitPassword = kBuildDefaultExitPassword;

std::string ConfigKey;
std::string ConfigURL;
std::string ConfigName;
std::string ConfigLock;
std::string ConfigPassword;

std::string ExamURL = ServiceLoginURL;
std::string ExamName = "Quorvex";
std::string ExamLock = "0";
std::string LockOnKey;
std::string LockOffKey;
std::string ExitPassword = DefaultExitPassword;
std::string ExamUITop = "1";
std::string ExamUIBottom = "1";

bool ExamInfoLoaded = false;

void ResetExamSettings() {
  ConfigKey.clear();
  ConfigURL.clear();
  ConfigName.clear();
  ConfigLock.clear();
  ConfigPassword.clear();
  ExamURL = ServiceLoginURL;
  ExamName = "Quorvex";
  ExamLock = "0";
  LockOnKey.clear();
  LockOffKey.clear();
  ExitPassword = DefaultExitPassword;
  ExamUITop = "1";
  ExamUIBottom = "1";
  ExamInfoLoaded = false;
}
