// The socket calls that the local address needs: Winsock 1.1 on Windows, POSIX elsewhere.
#pragma once

#ifdef _WIN32
#include <winsock.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

// Starts the socket library (Winsock 1.1 on Windows); true when it may be used.
bool SocketsStartup();
// Releases what SocketsStartup took; only after it succeeded.
void SocketsCleanup();
