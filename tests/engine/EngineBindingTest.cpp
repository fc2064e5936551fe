// The browser binding against the real engine (Qt WebEngine, Chromium) and a loopback
// server that records each request line as the engine put it on the wire: the committed
// address against a pending or failed navigation, the events of every kind of address
// change, and the address's spelling byte for byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "browser/TCEFWindowParent.h"
#include "browser/TChromium.h"
#include "exam/LookupFetch.h"
#include "exam/TrustedOrigins.h"
#include "settings/ExamSettings.h"

namespace {

// How long the engine gets for a navigation, a first start included.
constexpr int kEngineWaitMs = 15000;

// Answers every request with a small HTML page; paths under /slow/ after 1.5 s, /frame/
// with a page that holds an iframe, /frames/ with a page that frames lookup addresses and a
// stranger (localhost) whose frame sends the top frame to /marked, /r?to=X with a redirect
// to X, /to-lookup with one to a lookup address. Records the request lines.
class PageServer {
 public:
  PageServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    ::listen(m_fd, 64);
    m_thread = std::thread([this] { run(); });
  }
  ~PageServer() {
    m_stop = true;
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_thread.join();
    for (auto& t : m_workers) t.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_lines;
  }
  // The target of the last request line for a path that starts with prefix.
  std::string lastTarget(const std::string& prefix) const {
    std::string found;
    for (const std::string& line : lines()) {
      const std::size_t sp = line.find(' '), sp2 = line.rfind(' ');
      const std::string target = line.substr(sp + 1, sp2 - sp - 1);
      if (target.rfind(prefix, 0) == 0) found = target;
    }
    return found;
  }

 private:
  void run() {
    while (!m_stop) {
      const int c = ::accept(m_fd, nullptr, nullptr);
      if (c < 0) return;
      m_workers.emplace_back([this, c] { serve(c); });
    }
  }
  void serve(int c) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_lines.push_back(line);
    }
    std::string target = line.substr(line.find(' ') + 1);
    std::string body = "<html><body>page</body></html>";
    if (target.rfind("/slow/", 0) == 0)
      for (int i = 0; i < 15 && !m_stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (target.rfind("/frame/", 0) == 0)
      body = "<html><body>outer<iframe src=\"/inner/1\"></iframe></body></html>";
    const std::string stranger = "http://localhost:" + std::to_string(m_port);
    if (target.rfind("/frames/", 0) == 0)
      body =
          "<html><body><iframe src='/login/exam/1'></iframe><object data='/login/exam/2'>"
          "</object><embed src='/login/exam/3'><iframe src='/to-lookup'></iframe>"
          "<iframe src='" +
          stranger + "/login/exam/5'></iframe><iframe src='" + stranger +
          "/top'></iframe></body></html>";
    if (target.rfind("/top ", 0) == 0)
      body = "<html><body><script>setTimeout(function () { top.location = 'http://127.0.0.1:" +
             std::to_string(m_port) + "/marked'; }, 300);</script></body></html>";
    std::string status = "HTTP/1.1 200 OK\r\n";
    if (target.rfind("/during-load ", 0) == 0)
      body = "<html><body><script>location.href = '/login/exam/7';</script>page</body></html>";
    if (target.rfind("/to-lookup ", 0) == 0) target = "/r?to=/login/exam/4 ";
    if (target.rfind("/r?to=", 0) == 0)
      status = "HTTP/1.1 302 Found\r\nLocation: " + target.substr(6, target.find(' ') - 6) + "\r\n";
    const std::string reply =
        status + "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::shutdown(c, SHUT_WR);
    while (::recv(c, buf, sizeof buf, 0) > 0) {
    }
    ::close(c);
  }
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
  std::thread m_thread;
  std::vector<std::thread> m_workers;
};

class EngineBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    profile = std::make_unique<QWebEngineProfile>();
    TChromium::SetEngineProfile(profile.get());
    host = std::make_unique<TCEFWindowParent>(nullptr);
    host->resize(800, 600);
    host->show();
    browser = std::make_unique<TChromium>(nullptr);
    browser->OnAddressChange = [this](TChromium*, const std::string& a) { events.push_back(a); };
    ASSERT_TRUE(browser->CreateBrowser(host.get(), ""));
    ASSERT_TRUE(SpinUntil([&] { return !events.empty(); }, kEngineWaitMs))
        << "about:blank never committed";
  }
  void TearDown() override {
    browser.reset();
    host.reset();
    TChromium::SetEngineProfile(nullptr);
    profile.reset();
  }
  // Navigates and waits for the committed address and for its event (events are delivered
  // after the commit, from the event loop).
  void go(const std::string& address) {
    browser->NavigateTo(address);
    ASSERT_TRUE(SpinUntil(
        [&] {
          return browser->CurrentAddress() == address && browser->PendingAddressEvents() == 0 &&
                 !events.empty() && events.back() == address;
        },
        kEngineWaitMs))
        << address << " never committed; shows " << browser->CurrentAddress();
  }
  // Waits until the document shown has finished loading: a page's navigation before that is
  // a client redirect, which takes the place of the document's history entry.
  bool loaded() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kEngineWaitMs) {
      auto state = std::make_shared<int>(0);  // 0 asked, 1 loading, 2 loaded
      browser->View()->page()->runJavaScript(
          QStringLiteral("document.readyState"), QWebEngineScript::ApplicationWorld,
          [state](const QVariant& v) {
            *state = v.toString() == QLatin1String("complete") ? 2 : 1;
          });
      SpinUntil([&] { return *state != 0; }, 2000);
      if (*state == 2) return true;
      SpinFor(20);
    }
    return false;
  }
  // The events from mark on, for a failure's message.
  std::string eventsFrom(std::size_t mark) const {
    std::string text;
    for (std::size_t i = mark; i < events.size(); ++i) text += "\n  " + events[i];
    return text.empty() ? " none" : text;
  }
  void js(const std::string& code) {
    browser->View()->page()->runJavaScript(QString::fromStdString(code));
  }
  // Waits until n more events than mark have come, then a little longer for stragglers.
  bool eventsAfter(std::size_t mark, std::size_t n) {
    const bool ok = SpinUntil([&] { return events.size() >= mark + n; }, 10000);
    SpinFor(100);
    return ok;
  }

  PageServer server;
  std::unique_ptr<QWebEngineProfile> profile;
  std::unique_ptr<TCEFWindowParent> host;
  std::unique_ptr<TChromium> browser;
  std::vector<std::string> events;
};

TEST_F(EngineBinding, APendingOrFailedNavigationLeavesTheCommittedAddress) {
  const std::string first = server.base() + "/first";
  go(first);
  const std::size_t mark = events.size();
  browser->NavigateTo(server.base() + "/slow/page");
  SpinFor(700);  // asked for, and its request is out, but nothing has come back yet
  EXPECT_EQ(browser->CurrentAddress(), first);
  EXPECT_EQ(events.size(), mark) << "an event before the commit:" << eventsFrom(mark);
  ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress() == server.base() + "/slow/page"; },
                        kEngineWaitMs));
  EXPECT_TRUE(SpinUntil([&] { return events.back() == server.base() + "/slow/page"; }, 2000))
      << "no event for the commit:" << eventsFrom(mark);

  // A port where nothing listens: the navigation fails, and the engine's error page is
  // reported under the address that failed, as the browser component reports it.
  int closed;
  {
    PageServer gone;
    closed = std::stoi(gone.base().substr(gone.base().rfind(':') + 1));
  }
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed) + "/nowhere";
  const std::size_t beforeFailure = events.size();
  browser->NavigateTo(nowhere);
  ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress() == nowhere; }, kEngineWaitMs))
      << "shows " << browser->CurrentAddress();
  EXPECT_TRUE(SpinUntil([&] { return events.back() == nowhere; }, 2000))
      << "no event for the error page:" << eventsFrom(beforeFailure);
  EXPECT_TRUE(browser->CurrentNavigation().errorPage);
  EXPECT_TRUE(browser->CurrentNavigation().byClient);
  go(server.base() + "/after");
  EXPECT_FALSE(browser->CurrentNavigation().errorPage);
}

// No frame but the main frame ever requests a lookup address, whatever its origin and
// however it is framed (iframe, object, embed, a redirect); and the engine names who started
// each main-frame navigation: nobody for the client's own and the server's redirects of it,
// the stranger's origin for a stranger frame's top.location.
TEST_F(EngineBinding, FramesNeverRequestALookupAddressAndNavigationsNameTheirStarter) {
  const std::string stranger =
      "http://localhost:" + server.base().substr(server.base().rfind(':') + 1);
  browser->NavigateTo(server.base() + "/r?to=" + stranger + "/landed");
  ASSERT_TRUE(
      SpinUntil([&] { return browser->CurrentAddress() == stranger + "/landed"; }, kEngineWaitMs))
      << "shows " << browser->CurrentAddress() << " after " << server.lines().back();
  TChromium::Navigation n = browser->CurrentNavigation();
  EXPECT_TRUE(n.known && n.byClient);
  EXPECT_EQ(n.clientId, browser->LastClientNavigation()) << "the redirect left the navigation";

  js("location.href = '/next'");
  ASSERT_TRUE(
      SpinUntil([&] { return browser->CurrentAddress() == stranger + "/next"; }, kEngineWaitMs));
  n = browser->CurrentNavigation();
  EXPECT_TRUE(n.known);
  EXPECT_FALSE(n.byClient);
  EXPECT_EQ(n.initiator, stranger + "/");
  EXPECT_EQ(n.clientId, 0u);

  go(server.base() + "/frames/");
  ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress() == server.base() + "/marked"; },
                        kEngineWaitMs))
      << "the stranger frame never sent the top frame away";
  n = browser->CurrentNavigation();
  EXPECT_FALSE(n.byClient);
  EXPECT_EQ(n.initiator, stranger + "/");
  for (const std::string& line : server.lines())
    EXPECT_EQ(line.find("login/exam"), std::string::npos) << line;
  EXPECT_NE(server.lastTarget("/to-lookup"), "") << "the redirecting frame was asked";
}

// The engine maps an IDN host's deviations as EngineMapsIdnTransitionally says (sharp s to
// "ss" on Qt 6.4's engine, xn--fa-hia on later ones), for a page's navigation and, through
// the binding, for NavigateTo alike; the origins the trust compares agree with it.
TEST_F(EngineBinding, IdnHostsInTheEnginesSpelling) {
  const std::string port = server.base().substr(server.base().rfind(':') + 1);
  const std::string host = EngineMapsIdnTransitionally() ? "fass" : "xn--fa-hia";
  go(server.base() + "/start");
  js("location.href = 'http://fa\\u00df.localhost:" + port + "/by-page'");
  ASSERT_TRUE(
      SpinUntil([&] { return browser->CurrentAddress().find("/by-page") != std::string::npos; },
                kEngineWaitMs));
  EXPECT_EQ(browser->CurrentAddress(), "http://" + host + ".localhost:" + port + "/by-page");
  browser->NavigateTo("http://fa\xC3\x9F.localhost:" + port + "/by-client");
  ASSERT_TRUE(
      SpinUntil([&] { return browser->CurrentAddress().find("/by-client") != std::string::npos; },
                kEngineWaitMs));
  EXPECT_EQ(browser->CurrentAddress(), "http://" + host + ".localhost:" + port + "/by-client");
  EXPECT_EQ(OriginOf(browser->CurrentAddress()),
            OriginOf("http://fa\xC3\x9F.localhost:" + port + "/"));
}

// The client's navigation is under way (its request about to be sent) well before it commits.
TEST_F(EngineBinding, TheClientsNavigationStartIsReportedAtItsRequest) {
  go(server.base() + "/start");
  bool started = false;
  std::string shownAtStart;
  browser->OnNextNavigationStarted = [&] {
    started = true;
    shownAtStart = browser->CurrentAddress();
  };
  browser->NavigateTo(server.base() + "/slow/started");
  ASSERT_TRUE(SpinUntil([&] { return started; }, kEngineWaitMs));
  EXPECT_EQ(shownAtStart, server.base() + "/start");
  ASSERT_TRUE(SpinUntil(
      [&] { return browser->CurrentAddress() == server.base() + "/slow/started"; }, kEngineWaitMs));
}

TEST_F(EngineBinding, EveryKindOfAddressChangeRaisesAnEvent) {
  const std::string page = server.base() + "/p";
  go(page);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string address;  // CurrentAddress afterwards
  } steps[] = {
      {"fragment", [&] { js("location.hash = 'x'"); }, page + "#x"},
      {"pushState", [&] { js("history.pushState({}, '', '/pushed')"); }, server.base() + "/pushed"},
      {"replaceState", [&] { js("history.replaceState({}, '', '/pushed')"); },
       server.base() + "/pushed"},
      {"reload", [&] { browser->ReloadPage(); }, server.base() + "/pushed"},
      {"the same address", [&] { browser->NavigateTo(server.base() + "/pushed"); },
       server.base() + "/pushed"},
      {"a sub-frame", [&] { js("document.body.innerHTML = '<iframe src=\"/inner/2\"></iframe>'"); },
       server.base() + "/pushed"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const std::size_t mark = events.size();
    s.act();
    EXPECT_TRUE(eventsAfter(mark, 1));
    EXPECT_EQ(browser->CurrentAddress(), s.address);
  }
}

// What the page itself asks for is requested as it stands; the binding reports exactly
// that, and the lookup's GET asks for the same target.
TEST_F(EngineBinding, TheAddressIsTheEnginesOwnSpellingByteForByte) {
  go(server.base() + "/start");
  js("location.href = '/sp/a|b{c}^d`e~f%7Eg%41?q=1|2&t={}^`~%7E&z=\u4e2d\u6587#h|%7E'");
  ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress().find("/sp/") != std::string::npos; },
                        kEngineWaitMs));
  const std::string address = browser->CurrentAddress();
  const std::string target = server.lastTarget("/sp/");
  ASSERT_FALSE(target.empty());
  EXPECT_EQ(address.substr(0, address.find('#')), server.base() + target);
  EXPECT_NE(address.find("q=1|2"), std::string::npos) << address;
  EXPECT_NE(address.find("%7E"), std::string::npos) << address;
  EXPECT_EQ(address.substr(address.find('#')), "#h|%7E");
  // The lookup's own GET of that address asks for the very same target.
  const std::size_t before = server.lines().size();
  FetchLookup(address);
  ASSERT_GT(server.lines().size(), before);
  EXPECT_EQ(server.lines().back(), "GET " + target + " HTTP/1.1");
}

// Back and forward may restore a document from the engine's cache without creating it
// anew: the address still follows.
TEST_F(EngineBinding, HistoryTraversalIsACommitToo) {
  go(server.base() + "/one");
  go(server.base() + "/two");
  for (int round = 0; round < 2; ++round) {
    const std::size_t mark = events.size();
    js("history.back()");
    ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress() == server.base() + "/one"; },
                          kEngineWaitMs))
        << "round " << round << ": shows " << browser->CurrentAddress();
    // The event is delivered on the GUI thread after the address has changed.
    EXPECT_TRUE(SpinUntil([&] { return events.size() > mark; }, 2000));
    js("history.forward()");
    ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress() == server.base() + "/two"; },
                          kEngineWaitMs))
        << "round " << round << ": shows " << browser->CurrentAddress();
  }
}

// A lookup address of a trusted origin is stopped at its request, however the main frame
// was sent there (the client, a page, a server's redirect): it never reaches the wire, the
// main frame counts as showing it at once with the credit its commit would have had, and
// nothing the engine does afterwards changes that (it commits no error page and keeps no
// history entry of it). Retry asks for it again. A stranger's lookup-shaped address and a
// marker only in the fragment load as usual.
TEST_F(EngineBinding, TrustedLookupAddressesAreStoppedAtTheirRequest) {
  ConfigURL = server.base() + "/login";
  const std::string port = server.base().substr(server.base().rfind(':') + 1);
  const std::string stranger = "http://localhost:" + port;
  // As the engine puts it on the wire (a stranger's request of it below shows).
  static const char kOddTail[] = "/login/exam/2%7C%5E%7B%7D?q=`{}|^#f|{}^";
  enum Credit { kClient, kPage };
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string shown;  // CurrentAddress at once, and still once the engine has settled
    Credit credit;
  } cases[] = {
      {"NavigateTo, with a fragment",
       [&] { browser->NavigateTo(server.base() + "/login/exam/1#part"); },
       server.base() + "/login/exam/1#part", kClient},
      {"the server's redirect of the client's navigation",
       [&] { browser->NavigateTo(server.base() + "/to-lookup#kept"); },
       server.base() + "/login/exam/4#kept", kClient},
      {"the page, with characters the engine sends as they are",
       [&] { js("location.href = '/login/exam/2|^{}?q=`{}|^#f|{}^'"); }, server.base() + kOddTail,
       kPage},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    go(server.base() + "/start" + std::to_string(round++));
    const std::size_t mark = events.size();
    const std::uint64_t documents = browser->CurrentNavigation().document;
    c.act();
    ASSERT_TRUE(SpinUntil([&] { return events.size() > mark; }, kEngineWaitMs))
        << "shows " << browser->CurrentAddress();
    EXPECT_EQ(events[mark], c.shown) << "events:" << eventsFrom(mark);
    const TChromium::Navigation n = browser->CurrentNavigation();
    EXPECT_TRUE(n.known);
    EXPECT_EQ(n.byClient, c.credit == kClient);
    EXPECT_EQ(n.initiator, c.credit == kClient ? "" : server.base() + "/");
    EXPECT_EQ(n.clientId, c.credit == kClient ? browser->LastClientNavigation() : 0u);
    EXPECT_FALSE(n.errorPage);
    EXPECT_EQ(n.document, documents + 1);
    SpinFor(1500);  // whatever the engine does about the stopped request, it has done it
    EXPECT_EQ(events.size(), mark + 1)
        << "a second event for the stopped request:" << eventsFrom(mark);
    EXPECT_EQ(browser->CurrentAddress(), c.shown);
    EXPECT_EQ(browser->CurrentNavigation().document, documents + 1);
  }
  for (const QWebEngineHistoryItem& item : browser->View()->page()->history()->items())
    EXPECT_FALSE(item.url().toString().contains("login/exam")) << "a history entry";
  const std::size_t retried = events.size();
  const std::uint64_t documents = browser->CurrentNavigation().document;
  browser->ReloadPage();
  ASSERT_TRUE(SpinUntil([&] { return events.size() > retried; }, kEngineWaitMs));
  EXPECT_EQ(events.back(), server.base() + kOddTail);
  EXPECT_EQ(browser->CurrentNavigation().document, documents + 1);
  EXPECT_FALSE(browser->CurrentNavigation().byClient) << "Retry made the page's navigation ours";
  EXPECT_EQ(browser->CurrentNavigation().initiator, server.base() + "/");
  EXPECT_EQ(server.lastTarget("/login/exam/"), "");
  EXPECT_NE(server.lastTarget("/to-lookup"), "");

  // A page that sends the browser on while it is still loading (the engine names that
  // navigation a redirect too) starts a navigation of its own: the page's, though the client
  // asked for the page.
  browser->NavigateTo(server.base() + "/during-load");
  ASSERT_TRUE(SpinUntil(
      [&] { return browser->CurrentAddress() == server.base() + "/login/exam/7"; }, kEngineWaitMs))
      << "shows " << browser->CurrentAddress();
  EXPECT_FALSE(browser->CurrentNavigation().byClient) << "the page's navigation counted as ours";
  EXPECT_EQ(browser->CurrentNavigation().initiator, server.base() + "/");
  EXPECT_EQ(server.lastTarget("/login/exam/"), "");

  // The client going on at once (the exam page) is not overtaken by anything of the stopped
  // request.
  const std::size_t mark = events.size();
  browser->NavigateTo(server.base() + "/login/exam/5");
  ASSERT_TRUE(SpinUntil([&] { return events.size() > mark; }, kEngineWaitMs));
  browser->NavigateTo(server.base() + "/paper");
  ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress() == server.base() + "/paper"; },
                        kEngineWaitMs));
  SpinFor(1000);
  EXPECT_EQ(browser->CurrentAddress(), server.base() + "/paper");
  EXPECT_EQ(events.back(), server.base() + "/paper");

  // Loaded and committed as any page: a stranger's lookup-shaped address, and the service's
  // marker only in a fragment.
  go(server.base() + "/login#login/exam/6");
  EXPECT_EQ(server.lastTarget("/login"), "/login");
  js("location.href = '" + stranger + "/login/exam/2|^{}?q=`{}|^#f|{}^'");
  ASSERT_TRUE(
      SpinUntil([&] { return browser->CurrentAddress().rfind(stranger + "/login/exam/", 0) == 0; },
                kEngineWaitMs));
  EXPECT_EQ(browser->CurrentAddress(), stranger + kOddTail);
  EXPECT_EQ(server.lastTarget("/login/exam/"), "/login/exam/2%7C%5E%7B%7D?q=`{}|^");
  ConfigURL.clear();
}

// A reload or a history traversal goes out under the starter of the navigation that first
// brought the document: a stranger's navigation stays the stranger's, whoever asks it again.
TEST_F(EngineBinding, ReloadAndHistoryKeepTheFirstStarter) {
  const std::string stranger =
      "http://localhost:" + server.base().substr(server.base().rfind(':') + 1);
  go(server.base() + "/one");
  ASSERT_TRUE(loaded());
  js("location.href = '" + stranger + "/s'");
  ASSERT_TRUE(
      SpinUntil([&] { return browser->CurrentAddress() == stranger + "/s"; }, kEngineWaitMs));
  ASSERT_TRUE(loaded());
  js("location.href = '" + server.base() + "/brought'");
  ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress() == server.base() + "/brought"; },
                        kEngineWaitMs));
  auto broughtByStranger = [&](const char* how) {
    const TChromium::Navigation n = browser->CurrentNavigation();
    EXPECT_TRUE(n.known) << how;
    EXPECT_FALSE(n.byClient) << how;
    EXPECT_EQ(n.initiator, stranger + "/") << how;
  };
  broughtByStranger("the stranger's navigation");
  const std::uint64_t document = browser->CurrentNavigation().document;
  browser->ReloadPage();
  ASSERT_TRUE(
      SpinUntil([&] { return browser->CurrentNavigation().document > document; }, kEngineWaitMs));
  broughtByStranger("the client's reload");
  ASSERT_TRUE(loaded());
  js("location.href = '" + stranger + "/s2'");
  ASSERT_TRUE(
      SpinUntil([&] { return browser->CurrentAddress() == stranger + "/s2"; }, kEngineWaitMs));
  js("history.back()");
  ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress() == server.base() + "/brought"; },
                        kEngineWaitMs));
  broughtByStranger("the stranger's history.back()");
  // Back to the client's own navigation: the client's again.
  js("history.go(-2)");
  ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress() == server.base() + "/one"; },
                        kEngineWaitMs));
  EXPECT_TRUE(browser->CurrentNavigation().byClient);
}

TEST_F(EngineBinding, NavigateToTrimsAsTheEngineDoes) {
  go(server.base() + "/start");
  browser->NavigateTo("  \t" + server.base() + "/trimmed \n");
  ASSERT_TRUE(SpinUntil([&] { return browser->CurrentAddress() == server.base() + "/trimmed"; },
                        kEngineWaitMs));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --disable-gpu --log-level=3");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
