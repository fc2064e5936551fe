// Timer2Timer: shows the browser again once the main frame has left the lookup address.
#include "exam/ExamLookup.h"
#include "ui/uMain.h"

void TForm1::Timer2Timer(QObject*) {
  const std::string address = Chromium1->CurrentAddress();
  if (!IsLookupAddress(address)) {
    CEFWindowParent1->show();
    Timer2->SetEnabled(false);
  }
}
