// GetLocalIP: a dotted address for a name that resolves, one blank for one that does not.
#include "ui/GetLocalIP.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

const std::regex kDotted(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");

TEST(GetLocalIP, LocalhostGivesItsAddress) { EXPECT_EQ(LocalIPOfHost("localhost"), "127.0.0.1"); }

TEST(GetLocalIP, NeverEmpty) {
  const std::string ip = GetLocalIP();
  EXPECT_TRUE(ip == " " || std::regex_match(ip, kDotted)) << ip;
}

// Run by run-unresolvable.sh inside its own namespaces, where the machine's name resolves
// nowhere and the resolver answers nothing.
TEST(GetLocalIP, UnresolvableNameGivesOneBlank) {
  if (std::getenv("QUORVEX_UNRESOLVABLE_HOST") == nullptr)
    GTEST_SKIP() << "run by run-unresolvable.sh";
  EXPECT_EQ(GetLocalIP(), " ");
}

// Run by run-loopback-host.sh in namespaces where the host name resolves only to 127.0.1.1:
// the answer is the interface address the script expects (one blank for none).
TEST(GetLocalIP, LoopbackOnlyHostNameGivesTheInterfaceAddress) {
  const char* expected = std::getenv("QUORVEX_EXPECT_LOCAL_IP");
  if (expected == nullptr) GTEST_SKIP() << "run by run-loopback-host.sh";
  EXPECT_EQ(LocalIPOfHost("quorvex-loopback"), "127.0.1.1") << "the resolver's own answer";
  EXPECT_EQ(GetLocalIP(), expected);
}

}  // namespace
