// GetLocalIP: host name, resolver, first address. Same code for POSIX and Winsock.
#include "ui/GetLocalIP.h"

#include "platform/sockets.h"

std::string LocalIPOfHost(const char* hostName) {
  hostent* entry = gethostbyname(hostName);
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list == nullptr ||
      entry->h_addr_list[0] == nullptr) {
    return " ";
  }
  in_addr address;
  address.s_addr = *reinterpret_cast<const decltype(address.s_addr)*>(entry->h_addr_list[0]);
  return inet_ntoa(address);
}

std::string GetLocalIP() {
  const bool started = SocketsStartup();
  std::string result = " ";
  if (started) {
    char name[64] = {};
    if (gethostname(name, sizeof name) == 0) {
      name[sizeof name - 1] = '\0';
      result = LocalIPOfHost(name);
    }
    SocketsCleanup();
  }
  return result;
}
