// ExamSettings: the process-wide texts that steer the client, and where they start.
#pragma once

#include <string>

// Read from Exam.ini by LoadConfig.
extern std::string ConfigKey;
extern std::string ConfigURL;
extern std::string ConfigName;
extern std::string ConfigLock;
extern std::string ConfigPassword;

// The current exam; built-in values until a lookup reply replaces them.
extern std::string ExamURL;
extern std::string ExamName;
extern std::string ExamLock;
extern std::string LockOnKey;
extern std::string LockOffKey;
extern std::string ExitPassword;
extern std::string ExamUITop;
extern std::string ExamUIBottom;

// Set once a lookup reply reported the exam as found; never cleared.
extern bool ExamInfoLoaded;

// Deployment values fixed when the client is built.
extern const std::string ServiceLoginURL;
extern const std::string DefaultExitPassword;

// Puts every value back to its initial one. Only tests call this: the client never resets.
void ResetExamSettings();
