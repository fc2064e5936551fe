// The exit bar: revealed by a double-click on the notice, hidden by every Timer3 tick; Exit
// ends the client for the exit password in force, Retry reloads the page.
#include "browser/PageDialog.h"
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

void TForm1::Timer3Timer(QObject*) {
  Edit_Exit->hide();
  BitBtn_Exit->hide();
  BitBtn_Retry->hide();
  BitBtn_Home->hide();
}

const std::string& ExitPasswordInForce() { return ExamInfoLoaded ? ExitPassword : ConfigPassword; }

void TForm1::BitBtn_ExitClick(QObject*) {
  // Compared as bytes: no trimming, no numeric reading. A wrong password gets no answer.
  if (Edit_Exit->text().toStdString() != ExitPasswordInForce()) return;
  CancelLookup();
  TApplication::Terminate();
}

void TForm1::BitBtn_RetryClick(QObject*) {
  PageDialog::Dismiss();
  CancelLookup();
  Chromium1->ReloadPage();
}
