// Reads a whole file's bytes, telling a missing file from one that cannot be read: POSIX
// calls on Linux, CreateFileW/ReadFile on Windows (paths are UTF-8 on both).
#pragma once

#include <string>

struct FileBytes {
  enum class Status { Read, Missing, Failed } status = Status::Missing;
  std::string bytes;   // All of the file, when Read.
  std::string reason;  // The system's reason, when Failed.
};

FileBytes ReadFileBytes(const std::string& path);
