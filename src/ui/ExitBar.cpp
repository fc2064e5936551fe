// The exit bar: revealed by a double-click on the notice, hidden by every Timer3 tick; Exit
// ends the client for the exit password in force, Retry reloads the page. The entry is
// emptied, its undo history too, after every click of a bar button and whenever the bar is
// hidden: a password typed once is never there for the next person at the desk.
#include "browser/PageDialog.h"
#include "platform/Journal.h"
#include "settings/ExamSettings.h"
#include "toolkit/TApplication.h"
#include "ui/uMain.h"

void TForm1::Label_LeftDblClick(QObject*) {
  Edit_Exit->show();
  BitBtn_Exit->show();
  BitBtn_Retry->show();
  BitBtn_Home->show();
  Edit_Exit->setFocus();
}

void TForm1::ClearExitEntry() {
  // setText, unlike clear(), also drops the undo history.
  Edit_Exit->setText(QString());
}

void TForm1::Timer3Timer(QObject*) {
  ClearExitEntry();
  Edit_Exit->hide();
  BitBtn_Exit->hide();
  BitBtn_Retry->hide();
  BitBtn_Home->hide();
}

const std::string& ExitPasswordInForce() { return ExamInfoLoaded ? ExitPassword : ConfigPassword; }

void TForm1::BitBtn_ExitClick(QObject*) {
  // Compared as bytes: no trimming, no numeric reading. A wrong password gets no answer.
  const bool match = Edit_Exit->text().toStdString() == ExitPasswordInForce();
  ClearExitEntry();
  if (!match) return;
  CancelLookup();
  JournalNote("exit: the exit password was entered");
  TApplication::Terminate();
}

void TForm1::BitBtn_RetryClick(QObject*) {
  ClearExitEntry();
  PageDialog::Dismiss();
  CancelLookup();
  Chromium1->ReloadPage();
  Chromium1->RecoverIfUnresponsive();
}

void TForm1::BitBtn_HomeClick(QObject*) {
  // The start navigation decides on the lock with the entry as it is; emptied after that.
  Timer1Timer(BitBtn_Home);
  ClearExitEntry();
  Chromium1->RecoverIfUnresponsive();
}
