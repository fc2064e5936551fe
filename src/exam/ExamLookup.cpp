// Chromium1AddressChange: the exam lookup for a lookup address, then the lock markers for
// every address. The fetch runs beside the GUI thread; the rest of the event continues on
// the GUI thread, and later address events wait until it has.
#include "exam/ExamLookup.h"

#include <QMetaObject>
#include <QPointer>

#include "exam/LookupFetch.h"
#include "exam/ReplyReader.h"
#include "lock/LockMode.h"
#include "settings/ExamSettings.h"
#include "toolkit/Dialogs.h"
#include "ui/uMain.h"

void TForm1::Chromium1AddressChange(TChromium*, const std::string&) {
  std::string address;
  try {
    address = Chromium1->CurrentAddress();
    if (address.find(kExamLookupURLMarker) == std::string::npos) {
      applyLockMarkers(address);
      return;
    }

    Timer2->SetEnabled(true);
    Timer2->SetInterval(500);
    CEFWindowParent1->hide();

    m_lookupHold = Chromium1->HoldAddressEvents();
    if (m_fetchThread.joinable()) m_fetchThread.join();  // The previous one has finished.
    m_lookupActive = true;
    QPointer<TForm1> self(this);
    const FetchOptions options = LookupFetchOptions;
    m_fetchThread = std::thread([self, address, options, cancel = &m_cancelFetch] {
      auto result = std::make_shared<FetchResult>(FetchLookup(address, options, cancel));
      if (cancel->load()) return;
      QMetaObject::invokeMethod(
          self.data(),
          [self, address, result] {
            if (self.isNull()) return;
            self->finishLookup(address, *result);
            self->m_lookupHold.Release();
          },
          Qt::QueuedConnection);
    });
  } catch (...) {
    // Nothing of the lookup leaves the handler.
    m_lookupActive = false;
    m_lookupHold.Release();
    try {
      applyLockMarkers(address);
    } catch (...) {
    }
  }
}

void TForm1::finishLookup(const std::string& address, const FetchResult& result) {
  m_lookupActive = false;
  try {
    if (!result.ok) {
      ShowMessage(kMessageNetworkFailure);
      Chromium1->NavigateTo(ExamURL);
    } else {
      LookupReply reply = ReadLookupReply(result.body);
      switch (reply.outcome) {
        case LookupReply::Outcome::Found: {
          ExamInfoLoaded = true;
          std::string* targets[] = {&ExamURL,    &ExamName,     &ExamLock,  &LockOnKey,
                                    &LockOffKey, &ExitPassword, &ExamUITop, &ExamUIBottom};
          for (size_t i = 0; i < reply.data.size(); ++i) *targets[i] = std::move(reply.data[i]);
          Chromium1->NavigateTo(ExamURL);
          Label_Top->SetText(ExamName);
          if (ExamLock == "1") {
            LockOn();
          } else {
            LockOff();
          }
          if (ExamUITop == "0") Panel_Top->hide();
          if (ExamUIBottom == "0") Panel_Bottom->hide();
          break;
        }
        case LookupReply::Outcome::NotFound:
          ShowMessage(kMessageExamNotFound);
          Chromium1->NavigateTo(ExamURL);
          break;
        case LookupReply::Outcome::Unreadable:
          ShowMessage(kMessageReplyUnreadable);
          Chromium1->NavigateTo(ExamURL);
          break;
      }
    }
  } catch (...) {
  }
  try {
    applyLockMarkers(address);
  } catch (...) {
  }
}

void TForm1::applyLockMarkers(const std::string& address) {
  if (!LockOnKey.empty() && address.find(LockOnKey) != std::string::npos) LockOn();
  if (!LockOffKey.empty() && address.find(LockOffKey) != std::string::npos) {
    LockOff();
    ShowMessage(kMessageLockLeft);
  }
}
