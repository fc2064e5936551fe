// Socket library start and release: real work only on Windows.
#include "platform/sockets.h"

#ifdef _WIN32
bool SocketsStartup() {
  WSADATA data;
  return WSAStartup(MAKEWORD(1, 1), &data) == 0;
}
void SocketsCleanup() { WSACleanup(); }
#else
bool SocketsStartup() { return true; }
void SocketsCleanup() {}
#endif
