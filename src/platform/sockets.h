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

// gethostbyname, with the machine's own host name answered as Windows answers it: with the
// addresses of the machine's network adapters. On Windows that is gethostbyname itself. On
// Linux the resolver often knows the own name only as a loopback address (Debian maps it to
// 127.0.1.1 in /etc/hosts), or not at all (a name taken from DHCP or a disk image, in neither
// the hosts file nor DNS); in both cases the answer lists instead the IPv4 addresses of the
// interfaces that are up and not loopback, in the system's order, and none when there are
// none. A resolver answer with a real address stands, and every other name is the resolver's
// alone (null when it does not resolve). Valid until the next call, like gethostbyname.
hostent* LocalHostByName(const char* hostName);
