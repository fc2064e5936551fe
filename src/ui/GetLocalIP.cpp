// GetLocalIP: host name, resolver, first address. Same code for POSIX and Winsock; the socket
// layer answers the own host name as Windows does.
#include "ui/GetLocalIP.h"

#include "platform/sockets.h"

namespace {

std::string firstAddress(const hostent* entry) {
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list == nullptr ||
      entry->h_addr_list[0] == nullptr) {
    return " ";
  }
  in_addr address;
  address.s_addr = *reinterpret_cast<const decltype(address.s_addr)*>(entry->h_addr_list[0]);
  return inet_ntoa(address);
}

}  // namespace

std::string LocalIPOfHost(const char* hostName) { return firstAddress(gethostbyname(hostName)); }

std::string GetLocalIP() {
  const bool started = SocketsStartup();
  std::string result = " ";
  if (started) {
    char name[64] = {};
    if (gethostname(name, sizeof name) == 0) {
      name[sizeof name - 1] = '\0';
      result = firstAddress(LocalHostByName(name));
    }
    SocketsCleanup();
  }
  return result;
}
