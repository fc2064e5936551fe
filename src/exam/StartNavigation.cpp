// Timer1Timer: the start navigation, one second after start and on Home. Home wins over an
// outstanding lookup, and it never loosens the lock by itself: leaving lock mode from Home
// takes the exit password in the entry, as leaving the client does.
#include "browser/PageDialog.h"
#include "exam/ExamLookup.h"
#include "lock/LockMode.h"
#include "settings/ExamSettings.h"
#include "ui/uMain.h"

bool LockModeOn() {
  return KeyboardHook != nullptr ||
         (LockWindowStyle != nullptr && LockWindowStyle->value() == fsSystemStayOnTop);
}

void TForm1::Timer1Timer(QObject* sender) {
  const bool home = sender == BitBtn_Home;
  if (home) {
    // Home wins over an open page dialog too: the engine goes on once that has ended.
    PageDialog::Dismiss();
    CancelLookup();
  }
  if (ConfigKey.size() == 6) {
    // Plain concatenation: no separator added or removed, the code not escaped. The code is
    // looked up at the service: after a lookup ExamURL is the exam page, no lookup address.
    Chromium1->NavigateTo((home ? ServiceLoginURL : ExamURL) + "/exam/" + ConfigKey);
  } else {
    Chromium1->NavigateTo(ConfigURL);
    Label_Top->SetText(ConfigName);
    if (ConfigLock == "1") {
      LockOn();
    } else if (!home || !LockModeOn() || Edit_Exit->text().toStdString() == ExitPasswordInForce()) {
      LockOff();
    }
  }
  Timer1->SetEnabled(false);
}
