// The browser component: creates the browser inside its host, navigates, reloads, tells
// the main frame's address, and reports address changes on the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "browser/AddressEventQueue.h"

#include <QWebEngineView>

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
  // The main frame's address as UTF-8; empty before the browser exists.
  virtual std::string CurrentAddress() const;

  bool BrowserExists() const { return m_view != nullptr && !m_closing; }
  QWebEngineView* View() const { return m_view; }

  // Address-changed events, delivered on the GUI thread one at a time in the order
  // reported. Unlike the engine's own signal, never re-entrant.
  std::function<void(TChromium* sender, const std::string& address)> OnAddressChange;

  // Called by the engine side (any thread) for each address change it reports.
  void ReportAddressChange(std::string address);
  // Holds back later events while the current one has work outstanding.
  AddressEventQueue::Hold HoldAddressEvents() { return m_events.HoldDelivery(); }

  // Marks the browser as closing: later navigation does nothing.
  void CloseBrowser();

  // The engine's profile that browsers are created in; null while the engine is not ready.
  static void SetEngineProfile(QWebEngineProfile* profile);
  static QWebEngineProfile* EngineProfile();

 private:
  AddressEventQueue m_events;
  QPointer<QWebEngineView> m_view;
  bool m_closing = false;
};
