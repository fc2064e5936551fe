// The directory of the running executable, resolved to its real path.
#pragma once

#include <string>

// With the trailing separator; empty when the system cannot say.
std::string ExecutableDirectory();

// The executable's full real path; empty when the system cannot say.
std::string ExecutablePath();
