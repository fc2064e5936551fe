// How long the GUI thread can go unserved while a lookup waits on a server that accepted the
// connection and never answers: a 10 ms timer runs for 5 s beside the stalled lookup, and
// the longest gap between its ticks is printed; then the same with the fetch made on the
// GUI thread itself (the baseline: a blocking fetch with a 3 s stall limit).
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "GuiTestSupport.h"
#include "RawServer.h"
#include "exam/LookupFetch.h"
#include "toolkit/TApplication.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  CallLog log;
  RecordDialogs(&log);
  auto owned = std::make_unique<BrowserDouble>(&log);
  BrowserDouble* browser = owned.get();
  TForm1 form(std::move(owned));
  form.Show();
  form.Timer1->SetEnabled(false);

  RawServer stalled({{"", 0, true}});
  QElapsedTimer clock;
  qint64 last = -1, longest = 0, ticks = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (last >= 0) longest = std::max(longest, now - last);
    last = now;
    ++ticks;
  });
  clock.start();
  probe.start(10);
  browser->Report("http://127.0.0.1:" + std::to_string(stalled.port()) + "/login/exam/123456");
  SpinFor(5000);
  std::printf(
      "stalled lookup: %lld ticks of a 10 ms GUI timer in 5 s, longest gap %lld ms; "
      "lookup still waiting: %s\n",
      static_cast<long long>(ticks), static_cast<long long>(longest),
      form.LookupInProgress() ? "yes" : "no");

  // Baseline: the same fetch, blocking the GUI thread.
  RawServer stalledAgain({{"", 0, true}});
  last = -1;
  const qint64 threaded = longest;
  longest = 0;
  ticks = 0;
  FetchOptions blocking;
  blocking.stallTimeoutSeconds = 3;
  QTimer::singleShot(100, [&] {
    FetchLookup("http://127.0.0.1:" + std::to_string(stalledAgain.port()) + "/login/exam/123456",
                blocking);
  });
  SpinFor(5000);
  std::printf(
      "baseline, the fetch blocking the GUI thread (3 s stall limit): %lld ticks in 5 s, longest "
      "gap %lld ms; "
      "ratio %.0fx\n",
      static_cast<long long>(ticks), static_cast<long long>(longest),
      threaded > 0 ? static_cast<double>(longest) / static_cast<double>(threaded) : 0.0);
  SetDialogHook(nullptr);
  return 0;
}
