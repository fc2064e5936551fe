// Executable path on Linux (/proc/self/exe) and Windows (GetModuleFileNameW).
#include "platform/ExecutablePath.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>

std::string ExecutablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      int len = WideCharToMultiByte(CP_UTF8, 0, buf.data(), static_cast<int>(n), nullptr, 0,
                                    nullptr, nullptr);
      std::string out(static_cast<size_t>(len), '\0');
      WideCharToMultiByte(CP_UTF8, 0, buf.data(), static_cast<int>(n), out.data(), len, nullptr,
                          nullptr);
      return out;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string ExecutableDirectory() {
  std::string path = ExecutablePath();
  size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}
#else
#include <climits>
#include <cstdlib>

std::string ExecutablePath() {
  char buf[PATH_MAX];
  if (::realpath("/proc/self/exe", buf) == nullptr) return {};
  return buf;
}

std::string ExecutableDirectory() {
  std::string path = ExecutablePath();
  size_t sep = path.rfind('/');
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}
#endif
