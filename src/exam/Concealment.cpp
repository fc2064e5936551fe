// Timer2Timer: shows the browser again once the main frame has left the lookup address, of
// whatever origin, covered until the document it shows has drawn.
#include "exam/ExamLookup.h"
#include "ui/uMain.h"

void TForm1::Timer2Timer(QObject*) {
  const std::string address = Chromium1->CurrentAddress();
  if (address.find(kExamLookupURLMarker) == std::string::npos) {
    Timer2->SetEnabled(false);
    ShowBrowserOncePainted();
  }
}

void TForm1::ConcealForNavigation(const std::string& address) {
  if (address.find(kExamLookupURLMarker) == std::string::npos) return;
  // The start of the concealment, as for a reported lookup address; a navigation that never
  // commits leaves the old address, and the next tick shows the browser again.
  Timer2->SetEnabled(true);
  Timer2->SetInterval(500);
  CEFWindowParent1->hide();
}
