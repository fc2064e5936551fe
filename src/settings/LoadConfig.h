// LoadConfig: reads Exam.ini beside the executable into the Config values.
#pragma once

#include <functional>
#include <string>

// Path of Exam.ini: the directory of the running executable (its real path, trailing
// separator kept) followed by the file name. The working directory plays no part.
std::string ConfigFilePath();

// Where a file that exists but cannot be read is reported. The GUI points this at the
// application's standard error box; by default the report is dropped.
extern std::function<void(const std::string& text)> ConfigErrorReporter;

void LoadConfig();
