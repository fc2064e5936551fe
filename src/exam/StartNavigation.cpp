// Timer1Timer: the start navigation, one second after start and on Home.
#include "lock/LockMode.h"
#include "settings/ExamSettings.h"
#include "ui/uMain.h"

void TForm1::Timer1Timer(QObject*) {
  if (ConfigKey.size() == 6) {
    // Plain concatenation: no separator added or removed, the code not escaped.
    Chromium1->NavigateTo(ExamURL + "/exam/" + ConfigKey);
  } else {
    Chromium1->NavigateTo(ConfigURL);
    Label_Top->SetText(ConfigName);
    if (ConfigLock == "1") {
      LockOn();
    } else {
      LockOff();
    }
  }
  Timer1->SetEnabled(false);
}
