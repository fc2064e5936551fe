// LoadConfig: defaults, then fallbacks in their fixed order.
#include "settings/LoadConfig.h"

#include "platform/ExecutablePath.h"
#include "settings/ExamSettings.h"
#include "settings/IniFile.h"

std::function<void(const std::string& text)> ConfigErrorReporter;

namespace {

bool isBlank(const std::string& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 33) return false;
  }
  return true;
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < 33) --e;
  return s.substr(b, e - b);
}

}  // namespace

std::string ConfigFilePath() { return ExecutableDirectory() + "Exam.ini"; }

void LoadConfig() {
  const std::string path = ConfigFilePath();
  IniFile ini;
  try {
    ini = IniFile::open(path);
  } catch (const IniFileError& e) {
    // Reported like any other error, then read as if the file were missing.
    if (ConfigErrorReporter) ConfigErrorReporter(e.what());
    ini = IniFile();
  }

  ConfigKey = ini.readString("CONFIG", "KEY", "");
  ConfigURL = ini.readString("CONFIG", "URL", "");
  ConfigName = ini.readString("CONFIG", "NAME", "");
  ConfigLock = ini.readString("CONFIG", "LOCK", "");
  ConfigPassword = ini.readString("CONFIG", "PASSWORD", ExitPassword);

  if (isBlank(ConfigURL)) ConfigURL = ExamURL;
  if (isBlank(ConfigName)) ConfigName = ExamName;
  if (isBlank(ConfigLock)) ConfigLock = ExamLock;
  if (trimmed(ConfigLock) == "ON") ConfigLock = "1";
  if (isBlank(ConfigPassword)) ConfigPassword = ExitPassword;
}
