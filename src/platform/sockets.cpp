// Socket library start and release, and the own host's addresses: real work only on Windows
// for the former, the interface list on Linux for the latter.
#include "platform/sockets.h"

#ifdef _WIN32
bool SocketsStartup() {
  WSADATA data;
  return WSAStartup(MAKEWORD(1, 1), &data) == 0;
}
void SocketsCleanup() { WSACleanup(); }
hostent* LocalHostByName(const char* hostName) { return gethostbyname(hostName); }
#else
#include <ifaddrs.h>
#include <net/if.h>
#include <strings.h>

#include <string>
#include <vector>

bool SocketsStartup() { return true; }
void SocketsCleanup() {}

namespace {

bool isLoopback(const char* address) {
  in_addr a;
  a.s_addr = *reinterpret_cast<const in_addr_t*>(address);
  return (ntohl(a.s_addr) >> 24) == 127;
}

// True when the resolver's entry lists an IPv4 address that is not a loopback one.
bool hasRealAddress(const hostent* resolved) {
  if (resolved == nullptr || resolved->h_addrtype != AF_INET || resolved->h_addr_list == nullptr)
    return false;
  for (char** a = resolved->h_addr_list; *a != nullptr; ++a) {
    if (!isLoopback(*a)) return true;
  }
  return false;
}

// Host names compare without regard to case, as the resolver and Windows compare them.
bool isOwnHostName(const char* hostName) {
  char own[256] = {};
  if (gethostname(own, sizeof own - 1) != 0) return false;
  return strcasecmp(own, hostName) == 0;
}

// The interface addresses, kept until the next call as gethostbyname keeps its entry.
struct InterfaceEntry {
  hostent entry{};
  std::string name;
  std::vector<in_addr> addresses;
  std::vector<char*> list;
  char* noAliases = nullptr;
};

}  // namespace

hostent* LocalHostByName(const char* hostName) {
  hostent* resolved = gethostbyname(hostName);
  if (hasRealAddress(resolved) || !isOwnHostName(hostName)) return resolved;

  // The own name that the resolver does not know, or knows only as a loopback address: the
  // adapters answer it, as on Windows.
  static InterfaceEntry own;
  own.addresses.clear();
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) == 0) {
    for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
      if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
      if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
      own.addresses.push_back(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
    }
    freeifaddrs(interfaces);
  }
  own.list.clear();
  for (in_addr& a : own.addresses) own.list.push_back(reinterpret_cast<char*>(&a));
  own.list.push_back(nullptr);
  own.name = resolved != nullptr && resolved->h_name != nullptr ? resolved->h_name : hostName;
  own.entry.h_name = own.name.data();
  own.entry.h_aliases = resolved != nullptr ? resolved->h_aliases : &own.noAliases;
  own.entry.h_addrtype = AF_INET;
  own.entry.h_length = sizeof(in_addr);
  own.entry.h_addr_list = own.list.data();
  return &own.entry;
}
#endif
