// Timer2Timer: shows the browser again once the main frame has left the lookup address,
// covered until the document it shows has drawn.
#include "exam/ExamLookup.h"
#include "ui/uMain.h"

void TForm1::Timer2Timer(QObject*) {
  const std::string address = Chromium1->CurrentAddress();
  if (!IsLookupAddress(address)) {
    Timer2->SetEnabled(false);
    ShowBrowserOncePainted();
  }
}
