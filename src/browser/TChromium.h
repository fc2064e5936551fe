// The browser component: creates the browser inside its host, navigates, reloads, tells the
// address of the document that the main frame shows, and reports address changes of every
// frame on the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEngineView>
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
  // asked for, or that failed, does not change it. Empty before the browser exists.
  virtual std::string CurrentAddress() const;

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

  // Called once, when the main frame's next navigation has started in the engine (its
  // request is on its way), then forgotten.
  std::function<void()> OnNextNavigationStarted;

  // Marks the browser as closing: later navigation does nothing.
  void CloseBrowser();

  // The engine's profile that browsers are created in; null while the engine is not ready.
  static void SetEngineProfile(QWebEngineProfile* profile);
  static QWebEngineProfile* EngineProfile();

  // The text that NavigateTo hands the engine for address: the engine's own leniency (blanks
  // and control characters at both ends dropped, tabs and line breaks inside removed).
  static QString EngineAddressText(const std::string& address);

 private:
  friend class BoundPage;
  void frameReport(const QString& report);
  void loadStarted();
  void loadSucceeded(const std::string& fallbackAddress);

  AddressEventQueue m_events;
  QPointer<QWebEngineView> m_view;
  bool m_closing = false;
  std::string m_committed;
  // The tag that marks the reports of our own script in the page's console. Random per
  // browser: a page's own console output cannot pass for a report.
  QString m_reportTag;
  bool m_documentReported = false;
  // The last navigation the client asked for (empty: a reload), for a fresh renderer to redo.
  std::string m_lastAsked;
  bool m_lastWasReload = false;
  std::uint64_t m_documents = 0;  // Main-frame documents reported so far.
};
