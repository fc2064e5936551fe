// Chromium1AddressChange: the browser hidden for every lookup address, the exam lookup for
// one of a trusted origin, then the lock markers for every trusted address that the client
// or a trusted document navigated to. The fetch, the repair and the reading of the reply run
// beside the GUI thread; the rest of the event continues on the GUI thread, and later
// address events wait until it has. Home, Retry and Exit win over an outstanding lookup.
//
// The browser never loads a lookup address of a trusted origin: the binding stops its request
// before it is sent and reports the main frame as showing that address at once, so this
// handler runs for it as for a commit, and the service answers the fetch alone. A lookup
// address of any other origin, or with the marker only in its fragment, is loaded and comes
// here when it commits.
#include "exam/ExamLookup.h"
#include "platform/Journal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <utility>

#include "exam/LookupFetch.h"
#include "exam/ReplyReader.h"
#include "exam/TrustedOrigins.h"
#include "lock/LockMode.h"
#include "settings/ExamSettings.h"
#include "text/Contains.h"
#include "toolkit/Dialogs.h"
#include "ui/uMain.h"

// One lookup's work beside the GUI thread. The worker writes the results, then sets done.
struct TForm1::LookupJob {
  std::uint64_t id = 0;
  std::string address;
  bool markersCount = false;  // The lookup address's own markers count.
  FetchOptions options;
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  bool fetched = false;
  std::string error;  // Why the fetch failed (the transfer's own words, no reply text).
  LookupReply reply;
  std::thread thread;
};

namespace {
// The title bar shows no more than this much of the exam's name: more never fits on a
// screen, and a label laying out megabytes of text would hold the GUI thread for seconds.
constexpr std::size_t kTitleBytes = 1024;
// The rest of a found lookup runs once the engine has the exam page's request under way.
// Only when the engine never starts it (the browser closing) does this much time end the
// wait.
constexpr int kNavigationStartWaitMs = 1000;

std::string titleOf(const std::string& name) {
  if (name.size() <= kTitleBytes) return name;
  std::size_t end = kTitleBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}
}  // namespace

// The worker's word that a lookup's reply is in, for the GUI thread.
class LookupDoneEvent : public QEvent {
 public:
  static QEvent::Type type() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
  }
  explicit LookupDoneEvent(std::uint64_t id) : QEvent(type()), id(id) {}
  const std::uint64_t id;
};

class TForm1::LookupWaker : public QObject {
 public:
  explicit LookupWaker(TForm1* form) : QObject(form), m_form(form) {}
  void customEvent(QEvent* e) override {
    if (e->type() == LookupDoneEvent::type())
      m_form->finishLookup(static_cast<LookupDoneEvent*>(e)->id);
  }

 private:
  TForm1* m_form;
};

bool IsLookupAddress(const std::string& address) {
  return ContainsBytes(address, kExamLookupURLMarker) && IsTrustedAddress(address);
}

void TForm1::Chromium1AddressChange(TChromium*, const std::string&) {
  std::string address;
  bool markersCount = false;
  try {
    address = Chromium1->CurrentAddress();
    const TChromium::Navigation navigation = Chromium1->CurrentNavigation();
    // Trust follows the exam page of a trusted reply through the service's own redirects to
    // where its navigation commits, and no further.
    if (m_examNavigation != 0 && navigation.document > m_examNavigationAfter) {
      if (navigation.clientId == m_examNavigation && !navigation.errorPage) TrustOriginOf(address);
      m_examNavigation = 0;
    }
    const bool trusted = IsTrustedAddress(address);
    // A marker counts where the client itself, or a document of a trusted origin, started
    // the navigation: a stranger sending the top frame to the service is an ordinary page.
    markersCount = trusted && navigation.known &&
                   (navigation.byClient || IsTrustedAddress(navigation.initiator));
    const bool lookupShaped = ContainsBytes(address, kExamLookupURLMarker);
    if (lookupShaped) {
      // Whatever its origin, the page for a lookup address is never shown.
      Timer2->SetEnabled(true);
      Timer2->SetInterval(500);
      CEFWindowParent1->hide();
    }
    // An address of any other origin is an ordinary page: no lookup, no marker.
    if (!trusted) return;
    if (!lookupShaped) {
      if (markersCount) applyLockMarkers(address);
      return;
    }
    startLookup(address, markersCount);
  } catch (...) {
    // Nothing of the lookup leaves the handler.
    m_lookup.reset();
    m_lookupHold.Release();
    try {
      if (markersCount) applyLockMarkers(address);
    } catch (...) {
    }
  }
}

void TForm1::startLookup(const std::string& address, bool markersCount) {
  reapLookups(false);
  if (m_lookupWaker == nullptr) m_lookupWaker = new LookupWaker(this);
  static std::uint64_t lastId = 0;
  auto job = std::make_shared<LookupJob>();
  job->id = ++lastId;
  job->address = address;
  job->markersCount = markersCount;
  job->options = LookupFetchOptions;
  m_lookupHold = Chromium1->HoldAddressEvents();
  m_lookup = job;
  m_jobs.push_back(job);
  LookupJob* raw = job.get();
  job->thread = std::thread([this, raw] {
    FetchResult result = FetchLookup(raw->address, raw->options, &raw->cancel);
    // The service upgrading itself, which the browser would have followed: the lookup
    // address is never requested by the browser, so the fetch takes that one step instead.
    if (!result.ok && !raw->cancel.load() && IsHttpsUpgrade(raw->address, result.redirect))
      result = FetchLookup(result.redirect, raw->options, &raw->cancel);
    if (!result.ok) raw->error = result.error;
    if (result.ok && !raw->cancel.load()) {
      raw->fetched = true;
      raw->reply = ReadLookupReply(result.body);
      // An exam page is a web page: any other kind of address makes the reply unreadable.
      if (raw->reply.outcome == LookupReply::Outcome::Found && !IsWebAddress(raw->reply.data[0]))
        raw->reply = LookupReply{};
    }
    raw->done = true;
    if (raw->cancel.load()) return;
    // The window outlives every worker: its destructor cancels and joins them. The answer
    // goes ahead of the paints and engine work already queued: the exam page waits on it.
    QCoreApplication::postEvent(m_lookupWaker, new LookupDoneEvent(raw->id), Qt::HighEventPriority);
  });
}

void TForm1::reapLookups(bool all) {
  for (auto it = m_jobs.begin(); it != m_jobs.end();) {
    LookupJob& job = **it;
    if (all) job.cancel = true;
    if (all || job.done.load()) {
      if (job.thread.joinable()) job.thread.join();
      it = m_jobs.erase(it);
    } else {
      ++it;
    }
  }
}

void TForm1::CancelLookup() {
  std::string address;
  bool markersCount = false;
  if (m_lookup) {
    address = m_lookup->address;
    markersCount = m_lookup->markersCount;
    m_lookup->cancel = true;
    m_lookup.reset();
  } else if (m_lookupTail) {
    // A found lookup whose exam page is asked for but whose title, lock mode and bars are
    // not yet applied: they never are.
    address = std::move(m_lookupTail->address);
    markersCount = m_lookupTail->markersCount;
    m_lookupTail.reset();
    Chromium1->OnNextNavigationStarted = nullptr;
  } else {
    return;
  }
  // The lookup ends without its message and its navigation; its marker step still runs.
  try {
    if (markersCount) applyLockMarkers(address);
  } catch (...) {
  }
  m_lookupHold.Release();
}

void TForm1::finishLookup(std::uint64_t id) {
  if (!m_lookup || m_lookup->id != id) return;  // Home or Retry ended it meanwhile.
  const std::shared_ptr<LookupJob> job = m_lookup;
  const std::string address = job->address;
  const bool markersCount = job->markersCount;
  const bool fetched = job->fetched;
  LookupReply reply = std::move(job->reply);
  m_lookup.reset();
  try {
    if (!fetched) {
      JournalNote("lookup: the service could not be reached or answered with an error (" +
                  job->error + ")");
      ShowMessage(kMessageNetworkFailure);
      Chromium1->NavigateTo(ExamURL);
    } else {
      switch (reply.outcome) {
        case LookupReply::Outcome::Found: {
          ExamInfoLoaded = true;
          JournalNote("lookup: exam found");
          std::string* targets[] = {&ExamURL,    &ExamName,     &ExamLock,  &LockOnKey,
                                    &LockOffKey, &ExitPassword, &ExamUITop, &ExamUIBottom};
          for (size_t i = 0; i < reply.data.size(); ++i) *targets[i] = std::move(reply.data[i]);
          TrustOriginOf(ExamURL);
          // The engine starts the exam page's request first; the rest of this event (the
          // title, lock mode and the bars, whose window-manager traffic and repaints would
          // hold the GUI thread the engine's navigation runs on) follows as soon as that
          // request is under way, before any later address event. Home, Retry and Exit
          // cancel it meanwhile.
          static std::uint64_t lastTail = 0;
          m_lookupTail =
              std::make_unique<LookupTail>(LookupTail{++lastTail, address, markersCount});
          const std::uint64_t tail = m_lookupTail->id;
          auto runTail = [this, tail] {
            if (m_lookupTail && m_lookupTail->id == tail) finishLookupTail();
          };
          Chromium1->OnNextNavigationStarted = [this, runTail] {
            QTimer::singleShot(0, this, runTail);
          };
          QTimer::singleShot(kNavigationStartWaitMs, this, runTail);
          Chromium1->NavigateTo(ExamURL);
          m_examNavigation = Chromium1->LastClientNavigation();
          m_examNavigationAfter = Chromium1->CurrentNavigation().document;
          return;
        }
        case LookupReply::Outcome::NotFound:
          JournalNote("lookup: exam not found");
          ShowMessage(kMessageExamNotFound);
          Chromium1->NavigateTo(ExamURL);
          break;
        case LookupReply::Outcome::Unreadable:
          JournalNote("lookup: the reply was unreadable");
          ShowMessage(kMessageReplyUnreadable);
          Chromium1->NavigateTo(ExamURL);
          break;
      }
    }
  } catch (...) {
  }
  try {
    if (markersCount) applyLockMarkers(address);
  } catch (...) {
  }
  m_lookupHold.Release();
}

void TForm1::finishLookupTail() {
  const std::unique_ptr<LookupTail> tail = std::move(m_lookupTail);
  Chromium1->OnNextNavigationStarted = nullptr;
  try {
    Label_Top->SetText(titleOf(ExamName));
    // A lookup may lock, never unlock: once lock mode is on, only the exit password or a
    // trusted lock-off marker leaves it.
    if (ExamLock == "1") {
      LockOn();
    } else if (!LockModeOn()) {
      LockOff();
    }
    if (ExamUITop == "0") Panel_Top->hide();
    if (ExamUIBottom == "0") Panel_Bottom->hide();
  } catch (...) {
  }
  try {
    if (tail->markersCount) applyLockMarkers(tail->address);
  } catch (...) {
  }
  m_lookupHold.Release();
}

void TForm1::applyLockMarkers(const std::string& address) {
  if (ContainsBytes(address, LockOnKey)) LockOn();
  if (ContainsBytes(address, LockOffKey)) {
    LockOff();
    ShowMessage(kMessageLockLeft);
  }
}
