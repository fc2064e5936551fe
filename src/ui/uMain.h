// uMain: the main window class TForm1, its controls and its event handlers. The handlers
// are defined beside the behaviour they belong to: layout and exit bar in ui/, start
// navigation, lookup and concealment in exam/, the destroy handler with lock mode.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/TCEFWindowParent.h"
#include "browser/TChromium.h"
#include "exam/LookupFetch.h"
#include "toolkit/Controls.h"
#include "toolkit/TForm.h"
#include "toolkit/TTimer.h"

struct FetchResult;

class TForm1 : public TForm {
  Q_OBJECT

 public:
  // browser: the browser component to use; the real one when null (tests pass a double).
  explicit TForm1(std::unique_ptr<TChromium> browser = nullptr);
  ~TForm1() override;

  // Shows the window; the first time, FormShow lays it out before it appears.
  void Show();

  TPanel* Panel_Top;
  TLabel* Label_Top;
  TPanel* Panel_Main;
  TCEFWindowParent* CEFWindowParent1;
  TPanel* Panel_Bottom;
  TLabel* Label_Left;
  TLabel* Label_Right;
  QLineEdit* Edit_Exit;
  QPushButton* BitBtn_Exit;
  QPushButton* BitBtn_Retry;
  QPushButton* BitBtn_Home;
  TChromium* Chromium1;
  TTimer* Timer1;
  TTimer* Timer2;
  TTimer* Timer3;

  void FormShow(QObject* sender);
  void FormDestroy(QObject* sender);
  void Label_LeftDblClick(QObject* sender);
  void BitBtn_ExitClick(QObject* sender);
  void BitBtn_RetryClick(QObject* sender);
  void BitBtn_HomeClick(QObject* sender);
  // Empties the exit entry, its undo history included.
  void ClearExitEntry();
  // Shows the browser again, covered until the document it shows has drawn a frame: the
  // engine keeps the last frame of a hidden page, which is not the page shown now.
  void ShowBrowserOncePainted();
  void Timer1Timer(QObject* sender);
  void Timer2Timer(QObject* sender);
  void Timer3Timer(QObject* sender);
  void Chromium1AddressChange(TChromium* sender, const std::string& address);
  // A main-frame navigation to address is about to start: a lookup address, of any origin,
  // is concealed from now on, before the engine can draw anything of it (a page that history
  // brings back from the engine's cache is drawn at once).
  void ConcealForNavigation(const std::string& address);

  // How the lookup fetches; tests shorten the limits.
  FetchOptions LookupFetchOptions;
  // True while a lookup is outstanding: from its address event until its step on the GUI
  // thread has finished.
  bool LookupInProgress() const { return m_lookupHold.Held(); }
  // Home, Retry and Exit win over an outstanding lookup: it ends without its message, its
  // navigation or (once the exam page is asked for) its title, lock mode and bars, and only
  // its marker step runs.
  void CancelLookup();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct LookupJob;
  class LookupWaker;
  friend class LookupWaker;
  // A found lookup's remaining steps, which wait for the exam page's request.
  struct LookupTail {
    std::uint64_t id;
    std::string address;
    bool markersCount;
  };
  void startLookup(const std::string& address, bool markersCount);
  void finishLookup(std::uint64_t id);
  void finishLookupTail();
  // Joins the workers that have finished, or all of them (cancelled first).
  void reapLookups(bool all);
  // The marker step, for an address of a trusted origin (the caller has made sure).
  void applyLockMarkers(const std::string& address);

  bool m_shown = false;
  QWidget* m_browserCover = nullptr;  // Over the browser while its first frame is due.
  std::uint64_t m_reveals = 0;
  AddressEventQueue::Hold m_lookupHold;
  std::shared_ptr<LookupJob> m_lookup;  // The outstanding lookup, if any.
  std::unique_ptr<LookupTail> m_lookupTail;
  // The browser's id of the navigation to a found exam page, until the first document after
  // m_examNavigationAfter commits.
  std::uint64_t m_examNavigation = 0;
  std::uint64_t m_examNavigationAfter = 0;
  std::vector<std::shared_ptr<LookupJob>> m_jobs;
  LookupWaker* m_lookupWaker = nullptr;
};

// The main window, while it exists.
extern TForm1* Form1;

// The exit password in force: ConfigPassword until a lookup has succeeded, then ExitPassword.
const std::string& ExitPasswordInForce();

// Rounds to the nearest integer, a half going to the even neighbour.
int RoundHalfEven(double x);
