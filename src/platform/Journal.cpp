// The client's own events in the system log; on Windows nothing is written yet.
#include "platform/Journal.h"

#ifndef _WIN32
#include <syslog.h>
#endif

#include <mutex>

namespace {

bool g_enabled = false;

#ifndef _WIN32
std::string printable(const std::string& text) {
  std::string out = text.substr(0, 512);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = ' ';
  }
  return out;
}

void emit(int priority, const std::string& text) {
  if (!g_enabled) return;
  static std::once_flag opened;
  // LOG_NDELAY: the socket is opened at the first line, not later in another state.
  std::call_once(opened, [] { ::openlog("quorvex", LOG_PID | LOG_NDELAY, LOG_USER); });
  ::syslog(priority, "%s", printable(text).c_str());
}
#else
void emit(int, const std::string&) {}
#endif

}  // namespace

void JournalEnable() { g_enabled = true; }

#ifndef _WIN32
void JournalNote(const std::string& text) { emit(LOG_NOTICE, text); }
void JournalError(const std::string& text) { emit(LOG_ERR, text); }
#else
void JournalNote(const std::string& text) { emit(0, text); }
void JournalError(const std::string& text) { emit(0, text); }
#endif
