// The lookup's GET against loopback servers: the exact request bytes, and every way a
// fetch can fail.
#include "exam/LookupFetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "RawServer.h"

namespace {

std::string ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: text/html\r\n\r\n" + body;
}

std::string url(int port, const std::string& rest) {
  return "http://127.0.0.1:" + std::to_string(port) + rest;
}

TEST(LookupFetchWire, RequestIsExactlyTheBareGet) {
  RawServer server({{ok("{}")}});
  FetchResult r = FetchLookup(url(server.port(), "/login/exam/123456?a=1&b=%E4%B8%AD#frag"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, "{}");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            "GET /login/exam/123456?a=1&b=%E4%B8%AD HTTP/1.1\r\nHost: 127.0.0.1:" +
                std::to_string(server.port()) + "\r\nConnection: close\r\n\r\n");
}

TEST(LookupFetchWire, HostNameAndNoPathAreSentAsGiven) {
  RawServer server({{ok("x")}});
  FetchResult r = FetchLookup("http://localhost:" + std::to_string(server.port()));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(server.requests().at(0),
            "GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(server.port()) +
                "\r\nConnection: close\r\n\r\n");
}

TEST(LookupFetchWire, PortEightyNamedOrNot) {
  RawServer server({{ok("x")}}, 80);
  if (!server.listening()) GTEST_SKIP() << "port 80 is not free here";
  ASSERT_TRUE(FetchLookup("http://127.0.0.1:80/a").ok);
  ASSERT_TRUE(FetchLookup("http://127.0.0.1/a").ok);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0], "GET /a HTTP/1.1\r\nHost: 127.0.0.1:80\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reqs[1], "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

TEST(LookupFetchWire, ProxyEnvironmentChangesNothing) {
  RawServer proxy({{ok("from proxy")}});
  RawServer server({{ok("direct")}});
  const std::string p = url(proxy.port(), "");
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    ::setenv(name, p.c_str(), 1);
  }
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  FetchResult r = FetchLookup(url(server.port(), "/x"));
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    ::unsetenv(name);
  }
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, "direct");
  EXPECT_EQ(proxy.connections(), 0);
}

TEST(LookupFetchWire, FreshConnectionEveryTime) {
  RawServer server({{ok("a")}});
  ASSERT_TRUE(FetchLookup(url(server.port(), "/1")).ok);
  ASSERT_TRUE(FetchLookup(url(server.port(), "/2")).ok);
  EXPECT_EQ(server.connections(), 2);
}

TEST(LookupFetchWire, CredentialsInTheAddressStayBehind) {
  for (const char* userinfo : {"candidate:secret@", "candidate@", ":secret@"}) {
    RawServer server({{ok("{}")}});
    const std::string port = std::to_string(server.port());
    FetchResult r =
        FetchLookup("http://" + std::string(userinfo) + "127.0.0.1:" + port + "/login/exam/123456");
    ASSERT_TRUE(r.ok) << userinfo << ": " << r.error;
    EXPECT_EQ(server.requests().at(0), "GET /login/exam/123456 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                           port + "\r\nConnection: close\r\n\r\n")
        << userinfo;
  }
}

struct BodyCase {
  const char* name;
  std::string reply;
  std::string body;
};

class Bodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Bodies, ReadToTheEnd) {
  RawServer server({{GetParam().reply}});
  FetchResult r = FetchLookup(url(server.port(), "/x"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Framing, Bodies,
    ::testing::Values(BodyCase{"length", ok("{\"code\":1}"), "{\"code\":1}"},
                      BodyCase{"chunked",
                               "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                               "chunked\r\n\r\n4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n",
                               "{\"a\":1}"},
                      BodyCase{"close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil close",
                               "until close"},
                      BodyCase{"http10", "HTTP/1.0 200 OK\r\n\r\nold server", "old server"},
                      BodyCase{"interim", "HTTP/1.1 100 Continue\r\n\r\n" + ok("after the interim"),
                               "after the interim"},
                      BodyCase{"barelf", "HTTP/1.1 200 OK\nContent-Length: 2\n\n{}", "{}"},
                      BodyCase{"charset ignored",
                               "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=gbk\r\n"
                               "Content-Length: 3\r\n\r\n\xE4\xB8\xAD",
                               "\xE4\xB8\xAD"}),
    [](const auto& info) {
      return std::string(info.param.name) == "charset ignored" ? std::string("charset")
                                                               : std::string(info.param.name);
    });

struct FaultCase {
  const char* name;
  RawServer::Reply reply;
  // A reply that keeps coming: it runs with the real stall limit, so that only the reply's
  // own limit can end it in time, and it must hold the fetch until then.
  bool heldToTheLimit = false;
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

// The limits shortened: 1 s without progress, 2 s for the whole reply, 1 KiB of body. Each
// reply below would hold a fetch without its limits for longer than the test waits.
constexpr long kReplyLimitMs = 2000;

TEST_P(Faults, FailTheFetch) {
  RawServer server({GetParam().reply});
  FetchOptions options;
  if (!GetParam().heldToTheLimit) options.stallTimeoutSeconds = 1;
  options.replyTimeoutMs = kReplyLimitMs;
  options.maxBodyBytes = 1024;
  const auto start = std::chrono::steady_clock::now();
  FetchResult r = FetchLookup(url(server.port(), "/x"), options);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.ok) << GetParam().name;
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(r.body.empty());
  EXPECT_LT(took, std::chrono::seconds(8));
  if (GetParam().heldToTheLimit) {
    EXPECT_GE(took, std::chrono::milliseconds(kReplyLimitMs)) << r.error;
  }
}

RawServer::Reply status(int code, const char* reason, const std::string& extra = "") {
  return {"HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n" + extra +
          "Content-Length: 2\r\n\r\n{}"};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Faults,
    ::testing::Values(
        FaultCase{"moved", status(301, "Moved", "Location: /elsewhere\r\n")},
        FaultCase{"found", status(302, "Found", "Location: /elsewhere\r\n")},
        FaultCase{"notfound", status(404, "Not Found")}, FaultCase{"error", status(500, "Error")},
        FaultCase{"nocontent", {"HTTP/1.1 204 No Content\r\n\r\n"}},
        FaultCase{"cutshort", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"code\""}},
        FaultCase{"cutchunk", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"}},
        FaultCase{"nothttp", {"SSH-2.0-OpenSSH_9.2\r\nnothing else\r\n"}},
        FaultCase{"closedsilently", {""}}, FaultCase{"overcap", {ok(std::string(4096, 'x'))}},
        FaultCase{"overcapclose", {"HTTP/1.1 200 OK\r\n\r\n" + std::string(4096, 'x')}},
        FaultCase{"neveranswers", {"", 0, true}},
        FaultCase{"stalls", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{", 0, false, 0}},
        // One byte every 0.4 s: never stalled, never complete in time.
        FaultCase{"trickle",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x'), 0,
                   false, 400, 38},
                  true},
        FaultCase{"trickledhead",
                  {"HTTP/1.1 200 OK\r\nX-Slow: " + std::string(100, 'x'), 0, false, 400},
                  true},
        FaultCase{"endlessclose", {"HTTP/1.1 200 OK\r\n\r\n", 0, false, 0, 0, true}},
        FaultCase{"endlesschunk",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n", 0, false, 0, 0,
                   true}},
        FaultCase{"endlesslength",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", 0, false, 0, 0, true}},
        // The reply ends inside its header block.
        FaultCase{"headcut", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"}},
        FaultCase{"headcutmidline", {"HTTP/1.1 200 OK\r\nContent-Len"}},
        FaultCase{"statusonly", {"HTTP/1.1 200 OK\r\n"}},
        FaultCase{"statuscut", {"HTTP/1.1 200 OK"}},
        FaultCase{"interimonly", {"HTTP/1.1 100 Continue\r\n\r\n"}},
        // Status lines of other versions, on this HTTP/1.1 connection.
        FaultCase{"http2", {"HTTP/2 200\r\nContent-Length: 2\r\n\r\n{}"}},
        FaultCase{"http20", {"HTTP/2.0 200 OK\r\nContent-Length: 2\r\n\r\n{}"}},
        FaultCase{"http12", {"HTTP/1.2 200 OK\r\nContent-Length: 2\r\n\r\n{}"}},
        FaultCase{"http3", {"HTTP/3 200\r\nContent-Length: 2\r\n\r\n{}"}},
        FaultCase{"http09", {"HTTP/0.9 200 OK\r\nContent-Length: 2\r\n\r\n{}"}},
        FaultCase{"lowercase", {"http/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"}},
        FaultCase{"http2afterinterim",
                  {"HTTP/1.1 100 Continue\r\n\r\nHTTP/2 200\r\nContent-Length: 2\r\n\r\n{}"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A redirect is not followed; where it points is told, as an absolute address (the lookup
// itself decides on the service's upgrade to https).
TEST(LookupFetchFaults, ARedirectIsToldNotFollowed) {
  RawServer server({status(301, "Moved", "Location: /login/exam/1?a=b\r\n")});
  FetchResult r = FetchLookup(url(server.port(), "/x"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.redirect, url(server.port(), "/login/exam/1?a=b"));
  EXPECT_EQ(server.connections(), 1);
}

TEST(LookupFetchFaults, BodyCapIsSixteenMebibytes) {
  const std::size_t cap = FetchOptions{}.maxBodyBytes;
  EXPECT_EQ(cap, 16u * 1024u * 1024u);
  RawServer server({{ok(std::string(cap, 'x'))}, {ok(std::string(cap + 1, 'x'))}});
  FetchResult atCap = FetchLookup(url(server.port(), "/x"));
  ASSERT_TRUE(atCap.ok) << atCap.error;
  EXPECT_EQ(atCap.body.size(), cap);
  EXPECT_FALSE(FetchLookup(url(server.port(), "/x")).ok);
}

TEST(LookupFetchFaults, Refused) {
  int port;
  {
    RawServer s({{""}});
    port = s.port();
  }
  EXPECT_FALSE(FetchLookup(url(port, "/x")).ok);
}

TEST(LookupFetchFaults, UnresolvableHost) {
  // .invalid never resolves; an address with a bad host fails before any connection.
  EXPECT_FALSE(FetchLookup("http://exam host/").ok);
  EXPECT_FALSE(FetchLookup("not a url").ok);
  EXPECT_FALSE(FetchLookup("ftp://127.0.0.1/x").ok);
}

TEST(LookupFetchFaults, ConnectGivesUpAfterItsLimit) {
  BlackholeListener hole;
  FetchOptions options;
  options.connectTimeoutMs = 500;
  const auto start = std::chrono::steady_clock::now();
  FetchResult r = FetchLookup(url(hole.port(), "/x"), options);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.ok);
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(LookupFetchFaults, HttpsToAPlainServerFails) {
  RawServer server({{ok("{}")}});
  EXPECT_FALSE(FetchLookup("https://127.0.0.1:" + std::to_string(server.port()) + "/x").ok);
}

TEST(LookupFetchFaults, CancelEndsTheFetch) {
  RawServer server({{"", 0, true}});
  std::atomic<bool> cancel{false};
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(FetchLookup(url(server.port(), "/x"), {}, &cancel).ok);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  t.join();
}

}  // namespace
