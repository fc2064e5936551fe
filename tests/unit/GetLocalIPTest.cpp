// GetLocalIP: a dotted address for a name that resolves, one blank for one that does not; the
// own host name answered from the interfaces where the resolver has no real address for it.
#include "ui/GetLocalIP.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "platform/sockets.h"

namespace {

const std::regex kDotted(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");

// The first address of an entry of the sockets layer, or " ".
std::string firstOf(const hostent* entry) {
  if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr)
    return " ";
  in_addr address;
  address.s_addr = *reinterpret_cast<const decltype(address.s_addr)*>(entry->h_addr_list[0]);
  return inet_ntoa(address);
}

TEST(GetLocalIP, LocalhostGivesItsAddress) { EXPECT_EQ(LocalIPOfHost("localhost"), "127.0.0.1"); }

// A name other than the machine's own is the resolver's alone, loopback answer included.
TEST(GetLocalIP, OtherNamesKeepTheResolversAnswer) {
  EXPECT_EQ(firstOf(LocalHostByName("localhost")), "127.0.0.1");
  EXPECT_EQ(LocalHostByName("quorvex-no-such-host.invalid"), nullptr);
}

TEST(GetLocalIP, NeverEmpty) {
  const std::string ip = GetLocalIP();
  EXPECT_TRUE(ip == " " || std::regex_match(ip, kDotted)) << ip;
}

// Run by run-own-host-name.sh in namespaces of its own, once per case: what the resolver
// itself answers for the machine's name (" " for nothing) and what the label must show.
TEST(GetLocalIP, OwnHostNameInPrivateNetwork) {
  const char* resolved = std::getenv("QUORVEX_EXPECT_RESOLVED");
  const char* expected = std::getenv("QUORVEX_EXPECT_LOCAL_IP");
  if (resolved == nullptr || expected == nullptr) GTEST_SKIP() << "run by run-own-host-name.sh";
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(LocalIPOfHost(name), resolved) << "the resolver's own answer for " << name;
  EXPECT_EQ(GetLocalIP(), expected);
  EXPECT_EQ(LocalHostByName("quorvex-elsewhere"), nullptr) << "another name stays unresolved";
}

}  // namespace
