// Timer2Timer: shows the browser again once the main frame has left the lookup address, of
// whatever origin.
#include "exam/ExamLookup.h"
#include "ui/uMain.h"

void TForm1::Timer2Timer(QObject*) {
  const std::string address = Chromium1->CurrentAddress();
  if (address.find(kExamLookupURLMarker) == std::string::npos) {
    CEFWindowParent1->show();
    Timer2->SetEnabled(false);
  }
}
