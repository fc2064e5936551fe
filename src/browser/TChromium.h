// The browser component: creates the browser inside its host, navigates, reloads, tells the
// address of the document that the main frame shows, and reports address changes of every
// frame on the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "browser/AddressEventQueue.h"

class QWebEngineProfile;
class TCEFWindowParent;

class TChromium : public QObject {
  Q_OBJECT

 public:
  explicit TChromium(QObject* owner);
  ~TChromium() override;

  // A browser as a child filling host, first page about:blank. False, and nothing created,
  // when a browser already exists or the engine is not ready.
  virtual bool CreateBrowser(TCEFWindowParent* host, const std::string& windowName = {});
  // Loads address in the main frame; does nothing until the browser exists or once it is
  // closing: neither queued nor reported.
  virtual void NavigateTo(const std::string& address);
  // A normal reload of the current page; nothing before the browser exists.
  virtual void ReloadPage();
  // For a navigation or reload just asked: where the page's renderer gives no sign of life
  // within a short while (a script that never returns), that renderer is ended and the same
  // navigation or reload is asked again, of a fresh renderer. A renderer that answers, that
  // commits a document meanwhile or that the engine has already replaced is left alone.
  void RecoverIfUnresponsive();
  // Calls done once the document that the main frame shows has drawn a frame since this
  // call (the page's renderer has produced two animation frames: the first has reached the
  // engine's compositor), or after limitMs at most; at once before the browser exists.
  void WhenPainted(std::function<void()> done, int limitMs = 1000);
  // The address of the document that the main frame shows now, committed, in the engine's
  // own spelling (what it put on the wire for it), as UTF-8. A navigation that has only been
  // asked for does not change it; one that failed shows the engine's error page, and its
  // address is the one that failed. Empty before the browser exists.
  virtual std::string CurrentAddress() const;

  // Who started the navigation that brought the main frame's current document, as the
  // engine's request of it told: the client itself (NavigateTo) or a document, by its origin.
  // A reload or a history traversal goes out under the starter of the navigation that first
  // brought the entry, whoever asks it again. Unknown for a document that no request of the
  // main frame brought (about:blank, a document restored from the engine's cache).
  struct Navigation {
    bool known = false;
    bool byClient = false;
    std::string initiator;       // The starting document's origin, "scheme://host:port/".
    std::uint64_t clientId = 0;  // The NavigateTo that started it, 0 for any other.
    bool errorPage = false;      // The navigation failed: the engine's error page shows.
    std::uint64_t document = 0;  // Counts the main frame's documents: 1 for the first.
  };
  virtual Navigation CurrentNavigation() const { return m_document; }
  // The id that the latest NavigateTo gave its navigation (Navigation::clientId).
  std::uint64_t LastClientNavigation() const { return m_clientNav.id; }

  bool BrowserExists() const { return m_view != nullptr && !m_closing; }
  QWebEngineView* View() const { return m_view; }

  // Address-changed events, delivered on the GUI thread one at a time in the order
  // reported, never re-entrantly. The address passed is CurrentAddress at delivery.
  std::function<void(TChromium* sender, const std::string& address)> OnAddressChange;

  // Engine side, on the GUI thread. A document or a same-document change committed in the
  // main frame: it becomes CurrentAddress, and an event is raised.
  void CommitMainFrame(std::string address);
  // Any frame's address changed (a sub-frame commit): an event, CurrentAddress unchanged.
  // Thread-safe.
  void ReportAddressChange();
  // Holds back later events while the current one has work outstanding.
  AddressEventQueue::Hold HoldAddressEvents() { return m_events.HoldDelivery(); }
  std::uint64_t PendingAddressEvents() const { return m_events.Pending(); }

  // Every main-frame navigation as the engine is about to start it (before any request, also
  // for a document that history restores from the engine's cache), with its address.
  std::function<void(const std::string& address)> OnMainFrameNavigation;

  // Called once, when the navigation of the latest NavigateTo is under way in the engine (its
  // first request is about to be sent), then forgotten.
  std::function<void()> OnNextNavigationStarted;

  // Marks the browser as closing: later navigation does nothing.
  void CloseBrowser();

  // The engine's profile that browsers are created in; null while the engine is not ready.
  // Every frame but the main frame is refused lookup addresses there, before any request.
  static void SetEngineProfile(QWebEngineProfile* profile);
  static QWebEngineProfile* EngineProfile();

  // The text that NavigateTo hands the engine for address: the engine's own leniency (blanks
  // and control characters at both ends dropped, tabs and line breaks inside removed).
  static QString EngineAddressText(const std::string& address);

 private:
  friend class BoundPage;
  friend class MainFrameRequests;
  struct Request {
    QUrl url;         // This request's address (the last redirect's).
    QUrl firstParty;  // The address the navigation asked for first, before any redirect.
    Navigation source;
  };
  void frameReport(const QString& report);
  void loadStarted();
  void loadSucceeded(const std::string& fallbackAddress);
  void loadFailed(const QUrl& address);
  void mainFrameRequest(const QUrl& url, const QUrl& firstParty, const QUrl& initiator);
  // A new document of the main frame: the request it came by, if one did.
  void documentCommitted(const std::string& address, bool errorPage);

  struct ClientNavigation {
    std::uint64_t id = 0;
    QUrl url;
    bool started = false;
  };
  ClientNavigation m_clientNav;
  std::deque<Request> m_requests;  // The main frame's latest requests, oldest first.
  Navigation m_document;
  std::uint64_t m_documents = 0;
  // A failed navigation's error page and its failed address come in either order.
  bool m_errorPageShown = false;
  std::string m_failedAddress;

  AddressEventQueue m_events;
  QPointer<QWebEngineView> m_view;
  bool m_closing = false;
  std::string m_committed;
  // The tag that marks the reports of our own script in the page's console. Random per
  // browser: a page's own console output cannot pass for a report.
  QString m_reportTag;
  bool m_documentReported = false;
  // Whether the client's last request was a reload rather than its last navigation
  // (m_clientNav), for a fresh renderer to redo.
  bool m_lastWasReload = false;
};
