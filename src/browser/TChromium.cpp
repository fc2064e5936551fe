// TChromium on Qt WebEngine; the page's own policies are ExamPage's.
//
// Qt reports addresses as QUrl, which re-spells them (| { } ^ ` escaped, %7E decoded, ...),
// and QWebEngineView::url() switches to an address as soon as a navigation to it is asked
// for. So the committed address comes from the document itself: a script of ours, in a
// JavaScript world of its own that the page cannot see or change, runs in every new document
// of every frame before any of the page's scripts and reports location.href (the engine's
// own serialisation of the committed URL, byte for byte what it requested), and every
// same-document change after that (fragment, pushState, replaceState). A document in which
// no script runs is taken from the navigation history when its load has finished.
//
// A main-frame request of a lookup address of a trusted origin never leaves: the request
// interceptor, which the engine calls on the GUI thread before sending, stops it and makes
// it the main frame's document at once, so that the lookup starts without waiting for a page
// it never shows and no renderer ever holds the service's reply. The navigation is ended
// there too, so the engine commits no error page for it and the lookup address leaves no
// history entry; should an engine commit one anyway, that page is swallowed, whichever of
// its reports comes first.
#include "browser/TChromium.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <cctype>
#include <csignal>
#include <cstring>
#include <memory>
#include <utility>

#include "browser/ExamPage.h"
#include "browser/TCEFWindowParent.h"
#include "exam/ExamLookup.h"
#include "exam/TrustedOrigins.h"
#include "platform/Journal.h"
#include "text/Contains.h"

namespace {

QPointer<QWebEngineProfile> g_profile;

// Whether an address holds the lookup marker anywhere, of whatever origin.
bool holdsLookupMarker(const QUrl& url) {
  return ContainsBytes(url.toEncoded().toStdString(), kExamLookupURLMarker);
}

// The lookup reply is for the main frame alone, which the client hides while it shows a
// lookup address. No other frame may ever draw it: an iframe, object or embed (the engine
// loads all three as frames) of a lookup address, on any origin, is refused before its
// request is sent, and so is a redirect of such a frame to one.
class FrameGuard : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    switch (info.resourceType()) {
      case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
      case QWebEngineUrlRequestInfo::ResourceTypeObject:
      case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
      case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame:
        if (holdsLookupMarker(info.requestUrl())) info.block(true);
        break;
      default:
        break;
    }
  }
};

// Two spellings of one address, as the engine would request it (no fragment, "/" for an
// empty path).
QString requestSpelling(const QUrl& url) {
  QUrl u = url.adjusted(QUrl::RemoveFragment);
  if (u.path().isEmpty()) u.setPath(QStringLiteral("/"));
  return u.toString(QUrl::FullyEncoded);
}
QString requestSpelling(const std::string& address) {
  return requestSpelling(QUrl(QString::fromStdString(address)));
}

// The address of a main-frame request in the engine's own spelling, which QUrl re-spells:
// it escapes characters that the engine leaves as they are (` { } | ^ in the query, { } | ^
// in the fragment). Unreserved characters that the engine kept escaped in a query (%7E),
// QUrl has already decoded: no spelling can tell those apart again.
QString engineSpelling(const QUrl& url) {
  QString text = url.toString(QUrl::FullyEncoded);
  const qsizetype scheme = text.indexOf(QLatin1String("://"));
  qsizetype at = scheme < 0 ? 0 : text.indexOf(u'/', scheme + 3);
  if (at < 0) return text;
  // What each of path, query and fragment sends as it is.
  static const char* const kRaw[] = {"", "`{}|^", "{}|^"};
  QString out = text.left(at);
  int component = 0;
  while (at < text.size()) {
    const QChar c = text[at];
    if ((c == u'?' && component < 1) || (c == u'#' && component < 2)) component = c == u'?' ? 1 : 2;
    if (c == u'%' && at + 2 < text.size()) {
      const int byte = QStringView(text).mid(at + 1, 2).toInt(nullptr, 16);
      if (byte > 0 && std::strchr(kRaw[component], byte) != nullptr) {
        out += QChar(byte);
        at += 3;
        continue;
      }
    }
    out += c;
    ++at;
  }
  return out;
}

// Whether a main-frame request is of a lookup address of a trusted origin (the marker in the
// request itself, not only in a fragment), which the client fetches itself.
bool isTrustedLookupRequest(const QUrl& url) {
  return IsLookupAddress(engineSpelling(url.adjusted(QUrl::RemoveFragment)).toStdString());
}

QString randomTag() {
  QString tag = QStringLiteral("qvx");
  for (int i = 0; i < 4; ++i)
    tag += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
  return tag;
}

// Reports "<tag> doc|same main|sub <location.href>" through the console of its own world.
QString reporterSource(const QString& tag) {
  return QStringLiteral(R"JS((function () {
  var say = console.debug.bind(console), clear = console.clear.bind(console);
  var frame = window === window.top ? "main" : "sub";
  // The engine keeps a frame's console messages for a debugger that never comes; clearing
  // after each report keeps a page that floods address changes from piling them up.
  function report(kind) { say("%1 " + kind + " " + frame + " " + location.href); clear(); }
  report("doc");
  // A document that back or forward brings out of the engine's cache is not created anew.
  addEventListener("pageshow", function (e) { if (e.persisted) report("doc"); });
  if (window.navigation && navigation.addEventListener) {
    navigation.addEventListener("currententrychange", function () { report("same"); });
  } else {
    addEventListener("hashchange", function () { report("same"); });
    addEventListener("popstate", function () { report("same"); });
  }
})();)JS")
      .arg(tag);
}

}  // namespace

// The exam page with the binding's ear on its console: our reports are taken, everything
// else goes on to ExamPage, which keeps no log.
class BoundPage : public ExamPage {
 public:
  BoundPage(QWebEngineProfile* profile, QObject* parent, TChromium* browser)
      : ExamPage(profile, parent), m_browser(browser) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (isMainFrame && m_browser != nullptr) m_browser->mainFrameAsked(url);
    if (isMainFrame && m_browser != nullptr && m_browser->OnMainFrameNavigation)
      m_browser->OnMainFrameNavigation(url.toString(QUrl::FullyEncoded).toStdString());
    // A server's redirect of the main frame is refused here, before the engine follows it:
    // the request interceptor hears of a redirect only once the engine has told the network
    // to follow it, too late to keep its request off the wire.
    if (isMainFrame && type == NavigationTypeRedirect && m_browser != nullptr &&
        m_browser->mainFrameRedirect(url))
      return false;
    // The same holds for the frame guard's refusal of a frame's redirect to a lookup address.
    if (!isMainFrame && type == NavigationTypeRedirect && holdsLookupMarker(url)) return false;
    return ExamPage::acceptNavigationRequest(url, type, isMainFrame);
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override {
    if (m_browser != nullptr && message.startsWith(m_browser->m_reportTag)) {
      m_browser->frameReport(message);
      return;
    }
    ExamPage::javaScriptConsoleMessage(level, message, line, source);
  }

 private:
  QPointer<TChromium> m_browser;
};

// The main frame's requests, for the browser that owns the page: where each navigation came
// from. The engine calls this on the GUI thread, before the request is sent.
class MainFrameRequests : public QWebEngineUrlRequestInterceptor {
 public:
  MainFrameRequests(QObject* parent, TChromium* browser)
      : QWebEngineUrlRequestInterceptor(parent), m_browser(browser) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
    if (m_browser.isNull()) return;
    // A redirect refused before the engine followed it, should the engine still ask: it is
    // counted already, and its navigation is over.
    if (m_browser->refusedRedirect(info.requestUrl(), info.firstPartyUrl())) {
      info.block(true);
      return;
    }
    // A lookup address of a trusted origin is never requested: the client fetches it itself.
    if (m_browser->mainFrameRequest(info.requestUrl(), info.firstPartyUrl(), info.initiator())) {
      info.block(true);
      // The navigation ends here, before the engine learns that its request failed: so it
      // commits no error page of its own, which could otherwise overtake and cancel the
      // client's next navigation (the exam page's), and it leaves no history entry.
      if (!m_browser->m_view.isNull())
        m_browser->m_view->page()->triggerAction(QWebEnginePage::Stop);
    }
  }

 private:
  QPointer<TChromium> m_browser;
};

void TChromium::SetEngineProfile(QWebEngineProfile* profile) {
  g_profile = profile;
  // One guard per profile, marked on the profile (Qt 6.8's findChild takes only classes
  // with their own meta-object).
  static constexpr char kGuarded[] = "quorvexFrameGuard";
  if (profile != nullptr && !profile->property(kGuarded).toBool()) {
    profile->setUrlRequestInterceptor(new FrameGuard(profile));
    profile->setProperty(kGuarded, true);
  }
}
QWebEngineProfile* TChromium::EngineProfile() { return g_profile.data(); }

TChromium::TChromium(QObject* owner) : QObject(owner), m_events(this), m_reportTag(randomTag()) {
  m_events.OnEvent = [this] {
    if (OnAddressChange) OnAddressChange(this, CurrentAddress());
  };
}

TChromium::~TChromium() { CloseBrowser(); }

bool TChromium::CreateBrowser(TCEFWindowParent* host, const std::string&) {
  try {
    if (m_view != nullptr || g_profile.isNull() || host == nullptr) return false;
    auto* view = new QWebEngineView(host);
    auto* page = new BoundPage(g_profile.data(), view, this);

    QWebEngineScript reporter;
    reporter.setName(QStringLiteral("quorvex-address"));
    reporter.setWorldId(QWebEngineScript::ApplicationWorld);
    reporter.setInjectionPoint(QWebEngineScript::DocumentCreation);
    reporter.setRunsOnSubFrames(true);
    reporter.setSourceCode(reporterSource(m_reportTag));
    page->scripts().insert(reporter);

    // The engine's renderer ending is an engine failure an administrator must be able to
    // find: its kind and exit code go to the system log (the page shows the engine's own
    // error state).
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
              static const char* const kinds[] = {"ended normally", "ended abnormally", "crashed",
                                                  "was killed"};
              const int kind = static_cast<int>(status);
              JournalError(std::string("engine: the page's renderer ") +
                           (kind >= 0 && kind < 4 ? kinds[kind] : "ended") + " (exit code " +
                           std::to_string(code) + ")");
            });
    connect(page, &QWebEnginePage::loadingChanged, this, [this, page](const auto& info) {
      if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        loadStarted(info.url());
      } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus &&
                 !info.isErrorPage()) {
        loadSucceeded(
            page->history()->currentItem().url().toString(QUrl::FullyEncoded).toStdString());
      } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.isErrorPage()) {
        loadFailed(info.url());
      }
    });
    page->setUrlRequestInterceptor(new MainFrameRequests(page, this));
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view = view;
    m_committed = "about:blank";
    host->SetBrowserView(view);
    view->setUrl(QUrl(QStringLiteral("about:blank")));
    return true;
  } catch (...) {
    return false;
  }
}

QString TChromium::EngineAddressText(const std::string& address) {
  std::string text;
  text.reserve(address.size());
  std::size_t begin = 0, end = address.size();
  while (begin < end && static_cast<unsigned char>(address[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(address[end - 1]) <= 0x20) --end;
  for (std::size_t i = begin; i < end; ++i) {
    const char c = address[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    // A '%' that starts no escape is kept as a literal '%', as the engine keeps it; QUrl
    // would otherwise re-escape every '%' of the address.
    if (c == '%' && !(i + 2 < end && std::isxdigit(static_cast<unsigned char>(address[i + 1])) &&
                      std::isxdigit(static_cast<unsigned char>(address[i + 2])))) {
      text += "%25";
      continue;
    }
    text += c;
  }
  // The host as the engine maps it, which QUrl would map otherwise (IDN deviations).
  return QString::fromStdString(EngineHostSpelling(text));
}

void TChromium::NavigateTo(const std::string& address) {
  if (!BrowserExists()) return;
  m_lastWasReload = false;
  const QUrl url(EngineAddressText(address), QUrl::TolerantMode);
  m_clientNav = ClientNavigation{m_clientNav.id + 1, url};
  m_view->setUrl(url);
}

void TChromium::ReloadPage() {
  if (!BrowserExists()) return;
  m_lastWasReload = true;
  // A stopped lookup address is no document of the engine's: asked for again, under the
  // starter of the navigation that brought it, as a reload goes out, it is stopped and
  // looked up again.
  if (m_showingStopped) {
    m_reloadOfStopped =
        Request{QUrl(EngineAddressText(m_committed), QUrl::TolerantMode), {}, m_document};
    m_view->setUrl(m_reloadOfStopped->url);
    return;
  }
  m_view->page()->triggerAction(QWebEnginePage::Reload);
}

void TChromium::RecoverIfUnresponsive() {
  // A renderer runs a script of ours within milliseconds unless its main thread is stuck.
  constexpr int kPatienceMs = 1500;
  if (!BrowserExists()) return;
  QPointer<QWebEnginePage> page = m_view->page();
  const qint64 pid = page->renderProcessPid();
  if (pid <= 0) return;
  const std::uint64_t documents = m_engineDocuments;
  auto answered = std::make_shared<bool>(false);
  page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                      [answered](const QVariant&) { *answered = true; });
  QTimer::singleShot(kPatienceMs, this, [this, page, pid, documents, answered] {
    if (*answered || page.isNull() || !BrowserExists() || m_view->page() != page ||
        m_engineDocuments != documents || page->renderProcessPid() != pid)
      return;
    // Once the engine has seen the renderer go, the next navigation starts a fresh one.
    auto gone = std::make_shared<QMetaObject::Connection>();
    *gone = connect(page, &QWebEnginePage::renderProcessTerminated, this, [this, page, gone] {
      disconnect(*gone);
      // Queued: the engine finishes its own handling of the ended renderer first.
      QTimer::singleShot(0, this, [this, page] {
        if (page.isNull() || !BrowserExists() || m_view->page() != page) return;
        if (m_lastWasReload)
          page->triggerAction(QWebEnginePage::Reload);
        else if (m_clientNav.id != 0)
          m_view->setUrl(m_clientNav.url);
      });
    });
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  });
}

void TChromium::WhenPainted(std::function<void()> done, int limitMs) {
  if (!BrowserExists()) {
    done();
    return;
  }
  // In our own world: the page neither sees the flag nor can set it. A new document starts
  // without it, so only a frame of the document shown counts.
  static const QString probe = QStringLiteral(
      "(function(){var w=self;if(w.__qvxPainted===2)return true;if(!w.__qvxPainted){"
      "w.__qvxPainted=1;requestAnimationFrame(function(){requestAnimationFrame(function(){"
      "w.__qvxPainted=2;});});}return false;})()");
  struct Wait {
    std::function<void()> done;
    QPointer<QWebEnginePage> page;
    std::function<void()> ask;
  };
  auto wait = std::make_shared<Wait>();
  wait->done = std::move(done);
  wait->page = m_view->page();
  auto finish = [wait] {
    if (!wait->done) return;
    auto d = std::move(wait->done);
    wait->done = nullptr;
    wait->ask = nullptr;
    d();
  };
  std::weak_ptr<Wait> weak = wait;
  wait->ask = [this, weak, finish] {
    auto w = weak.lock();
    if (!w || !w->done) return;
    if (w->page.isNull()) return finish();
    w->page->runJavaScript(probe, QWebEngineScript::ApplicationWorld,
                           [this, weak, finish](const QVariant& painted) {
                             if (painted.toBool()) return finish();
                             QTimer::singleShot(4, this, [weak] {
                               if (auto w = weak.lock(); w && w->ask) w->ask();
                             });
                           });
  };
  // The limit holds the wait alive; it ends it at the latest.
  QTimer::singleShot(limitMs, this, [wait, finish] { finish(); });
  wait->ask();
}

std::string TChromium::CurrentAddress() const {
  if (!BrowserExists()) return {};
  return m_committed;
}

void TChromium::CommitMainFrame(std::string address) {
  m_committed = std::move(address);
  m_events.Post();
}

void TChromium::ReportAddressChange() { m_events.Post(); }

void TChromium::frameReport(const QString& report) {
  // "<tag> <kind> <frame> <address>"
  const qsizetype kindAt = m_reportTag.size() + 1;
  const qsizetype frameAt = report.indexOf(u' ', kindAt) + 1;
  const qsizetype addressAt = frameAt > 0 ? report.indexOf(u' ', frameAt) + 1 : 0;
  if (frameAt <= 0 || addressAt <= 0) return;
  const bool isDocument = report.mid(kindAt, 3) == QLatin1String("doc");
  const bool isMain = report.mid(frameAt, 4) == QLatin1String("main");
  if (!isMain) {
    ReportAddressChange();
    return;
  }
  // The engine's own error page stands for a navigation that failed. As the browser
  // component does, it is reported under the address that failed.
  if (report.mid(addressAt, 13) == QLatin1String("chrome-error:")) {
    if (!isDocument) return;
    m_errorPageShown = true;
    loadFailed(QUrl());
    return;
  }
  const std::string address = report.mid(addressAt).toStdString();
  if (isDocument) {
    // The document that the end of its load brought in already, before our script's report
    // of it came (the engine promises no order between the two): the same document.
    if (!m_fallbackDocument.empty() && std::exchange(m_fallbackDocument, {}) == address) return;
    m_errorPageShown = false;
    m_failedAddress.clear();
    m_documentReported = true;
    m_reportedDocument = address;
    m_stopped.clear();
    documentCommitted(address, false);
  }
  CommitMainFrame(address);
}

void TChromium::loadStarted(const QUrl& address) {
  // A new load of the address that the end of the last load brought in: a report of it now
  // is of a new document.
  if (!m_fallbackDocument.empty() &&
      requestSpelling(address) == requestSpelling(m_fallbackDocument))
    m_fallbackDocument.clear();
  m_documentReported = false;
  m_errorPageShown = false;
  m_failedAddress.clear();
}

void TChromium::loadSucceeded(const std::string& fallbackAddress) {
  if (m_documentReported || fallbackAddress.empty()) return;
  // A load whose start the engine told only after our script had reported its document: no
  // request of that address has gone out since, so the document is the one reported.
  if (!m_reportedDocument.empty() &&
      requestSpelling(fallbackAddress) == requestSpelling(m_reportedDocument))
    return;
  m_documentReported = true;
  m_stopped.clear();
  documentCommitted(fallbackAddress, false);
  m_fallbackDocument = fallbackAddress;
  CommitMainFrame(fallbackAddress);
}

void TChromium::loadFailed(const QUrl& address) {
  if (!address.isEmpty()) m_failedAddress = address.toString(QUrl::FullyEncoded).toStdString();
  if (!m_errorPageShown) return;
  // The address that failed: the history entry that the error page committed under, where
  // a request of the main frame that brought no document yet asked for it; else the one the
  // engine's load report names, which comes before or after the error page's own report, or
  // not at all (the engine merges the load reports of navigations that overlap: the one
  // that failed may report neither its start nor its failure).
  std::string failed = m_failedAddress;
  const QUrl entry = m_view.isNull() ? QUrl() : m_view->page()->history()->currentItem().url();
  if (entry.isValid()) {
    const QString spelled = requestSpelling(entry);
    for (const Request& r : m_requests) {
      if (requestSpelling(r.url) != spelled) continue;
      failed = entry.toString(QUrl::FullyEncoded).toStdString();
      break;
    }
  }
  if (failed.empty()) return;
  m_failedAddress.clear();
  m_errorPageShown = false;
  m_documentReported = true;
  // The error page of a stopped lookup request: the main frame already counts as showing
  // its address, and may have gone on since.
  if (!m_stopped.isEmpty() && std::exchange(m_stopped, {}) == requestSpelling(failed)) return;
  documentCommitted(failed, true);
  CommitMainFrame(failed);
}

void TChromium::mainFrameAsked(const QUrl& url) {
  m_asked.push_back(url);
  while (m_asked.size() > 8) m_asked.pop_front();
}

bool TChromium::mainFrameRedirect(const QUrl& url) {
  if (!isTrustedLookupRequest(url)) return false;
  // A server's redirect follows the request of the navigation asked for just before, which
  // brought no document yet. The engine names a page's navigation before its load has ended
  // a redirect too (a client redirect): that one is a navigation of its own, whose request
  // the interceptor still sees before it is sent.
  if (m_requests.empty() || m_asked.size() < 2 ||
      requestSpelling(m_asked[m_asked.size() - 2]) != requestSpelling(m_requests.back().url))
    return false;
  // The redirect belongs to the same navigation, under the same starter, as the interceptor
  // would have told.
  const QUrl firstParty = m_requests.back().firstParty;
  const QUrl initiator(QString::fromStdString(m_requests.back().source.initiator));
  mainFrameRequest(url, firstParty, initiator);
  m_refusedRedirect = requestSpelling(url);
  return true;
}

bool TChromium::refusedRedirect(const QUrl& url, const QUrl& firstParty) {
  if (m_refusedRedirect.isEmpty()) return false;
  const QString spelled = requestSpelling(url);
  return std::exchange(m_refusedRedirect, {}) == spelled && spelled != requestSpelling(firstParty);
}

bool TChromium::mainFrameRequest(const QUrl& url, const QUrl& firstParty, const QUrl& initiator) {
  m_refusedRedirect.clear();
  // A navigation fails after its request: what was told of a failure before is of another.
  m_errorPageShown = false;
  m_failedAddress.clear();
  // A request of the address of the document shown: what comes of it is a new document.
  const QString spelled = requestSpelling(url);
  if (!m_fallbackDocument.empty() && spelled == requestSpelling(m_fallbackDocument))
    m_fallbackDocument.clear();
  if (!m_reportedDocument.empty() && spelled == requestSpelling(m_reportedDocument))
    m_reportedDocument.clear();
  Request r;
  r.url = url;
  r.firstParty = firstParty;
  r.source.known = true;
  // A navigation that no document started (the client's own, a reload, the history) names
  // no initiator.
  r.source.byClient = initiator.isEmpty();
  if (!r.source.byClient) r.source.initiator = initiator.toString(QUrl::FullyEncoded).toStdString();
  // The first request of the latest NavigateTo, and the server's redirects of it (which keep
  // the address first asked for), belong to that navigation.
  const bool chainStart = requestSpelling(url) == requestSpelling(firstParty);
  bool ours = false;
  if (r.source.byClient && m_clientNav.id != 0 &&
      requestSpelling(firstParty) == requestSpelling(m_clientNav.url)) {
    ours = chainStart
               ? !m_clientNav.started
               : (!m_requests.empty() && m_requests.back().source.clientId == m_clientNav.id);
  }
  if (m_reloadOfStopped && r.source.byClient && chainStart &&
      requestSpelling(url) == requestSpelling(m_reloadOfStopped->url)) {
    r.source = m_reloadOfStopped->source;
    r.source.clientId = 0;
    ours = false;
  }
  m_reloadOfStopped.reset();
  if (ours) {
    r.source.clientId = m_clientNav.id;
    m_clientNav.started = true;
  }
  m_requests.push_back(std::move(r));
  while (m_requests.size() > 8) m_requests.pop_front();
  // A lookup address of a trusted origin (the marker in the request itself, not only in a
  // fragment) is stopped here, and the main frame counts as showing it from now on, credited
  // as its commit would have been: the lookup starts at once, and no renderer ever holds
  // the reply.
  const bool stop = isTrustedLookupRequest(url);
  if (stop) {
    m_stopped = requestSpelling(url);
    // The fragment that the navigation asked for, which the request leaves out; a redirect
    // keeps the fragment of the address first asked for.
    const auto askedFragment = [this](const QString& spelled) {
      for (auto it = m_asked.rbegin(); it != m_asked.rend(); ++it)
        if (requestSpelling(*it) == spelled) return it->fragment(QUrl::FullyEncoded);
      return QString();
    };
    QString fragment = askedFragment(m_stopped);
    if (fragment.isEmpty() && !chainStart) fragment = askedFragment(requestSpelling(firstParty));
    QUrl whole = url;
    if (!fragment.isEmpty()) whole.setFragment(fragment, QUrl::StrictMode);
    const std::string address = engineSpelling(whole).toStdString();
    documentCommitted(address, false);
    --m_engineDocuments;  // The engine keeps the document it had.
    m_showingStopped = true;
    CommitMainFrame(address);
  }
  if (ours && OnNextNavigationStarted) {
    auto started = std::move(OnNextNavigationStarted);
    OnNextNavigationStarted = nullptr;
    started();
  }
  return stop;
}

void TChromium::documentCommitted(const std::string& address, bool errorPage) {
  // The newest request for this address brought it; it and every older one are spent.
  const QString spelled = requestSpelling(address);
  Navigation n;
  for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
    if (requestSpelling(it->url) != spelled) continue;
    n = it->source;
    m_requests.erase(m_requests.begin(), it.base());
    break;
  }
  n.errorPage = errorPage;
  n.document = ++m_documents;
  ++m_engineDocuments;
  m_fallbackDocument.clear();
  m_showingStopped = false;
  m_document = std::move(n);
}

void TChromium::CloseBrowser() {
  if (m_closing) return;
  m_closing = true;
  if (m_view != nullptr) {
    m_view->stop();
  }
}
