// What the GUI tests share: the application object on the offscreen platform, a browser
// double that records what the window asks of it, and a recorder for message boxes.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/TChromium.h"
#include "toolkit/Dialogs.h"
#include "ui/uMain.h"

// One log of everything the window does to the outside, in order.
struct CallLog {
  std::vector<std::string> entries;
  void add(std::string e) { entries.push_back(std::move(e)); }
};

class BrowserDouble : public TChromium {
 public:
  explicit BrowserDouble(CallLog* log) : TChromium(nullptr), m_log(log) {}
  bool CreateBrowser(TCEFWindowParent* host, const std::string& windowName) override {
    m_log->add(
        "CreateBrowser host=" + std::string(host ? host->metaObject()->className() : "null") +
        " name='" + windowName + "'");
    return true;
  }
  // The engine starts the navigation's request at once, unless a test holds it.
  void NavigateTo(const std::string& address) override {
    m_log->add("NavigateTo " + address);
    if (StartsNavigations && OnNextNavigationStarted)
      std::exchange(OnNextNavigationStarted, nullptr)();
  }
  bool StartsNavigations = true;
  // Who started the navigation to the reported address: the client itself unless a test
  // says otherwise.
  Navigation CurrentNavigation() const override { return Source; }
  Navigation Source = [] {
    Navigation n;
    n.known = n.byClient = true;
    return n;
  }();
  void ReloadPage() override { m_log->add("ReloadPage"); }
  std::string CurrentAddress() const override { return Address; }
  // A navigation committed in the main frame, as the engine reports it: the address changes
  // only now (NavigateTo changes nothing), and the event is delivered later.
  void Report(const std::string& address) {
    Address = address;
    CommitMainFrame(address);
  }
  std::string Address;

 private:
  CallLog* m_log;
};

// Routes every message box into the log, answered at once.
inline void RecordDialogs(CallLog* log) {
  SetDialogHook([log](DialogKind kind, const std::string&, const std::string& text) {
    log->add(std::string(kind == DialogKind::Error ? "Error " : "Message ") + text);
  });
}

// Runs the event loop until cond holds or timeoutMs passes; returns cond().
inline bool SpinUntil(const std::function<bool()>& cond, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return cond();
}

inline void SpinFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}
