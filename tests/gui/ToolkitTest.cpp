// The toolkit semantics that later code relies on: the timer's Enabled/Interval rules, the
// address-event queue's order, non-reentrancy and hold, the per-message catch, and the
// maximised form's hold on its screen.
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <thread>

#include "GuiTestSupport.h"
#include "browser/AddressEventQueue.h"
#include "browser/TChromium.h"
#include "toolkit/TApplication.h"
#include "toolkit/TForm.h"
#include "toolkit/TTimer.h"

namespace {

// Elapsed time from the timer's creation to its first tick, with one change made at 400 ms.
// The interval (600 ms) is far from both answers, so load on the machine does not blur them.
qint64 firstTickAfter(const std::function<void(TTimer&)>& changeAt400) {
  QObject owner;
  TTimer timer(&owner, 600, true);
  QElapsedTimer clock;
  clock.start();
  qint64 tickedAt = -1;
  timer.OnTimer = [&](QObject*) {
    if (tickedAt < 0) tickedAt = clock.elapsed();
  };
  SpinFor(400);
  changeAt400(timer);
  SpinUntil([&] { return tickedAt >= 0; }, 3000);
  return tickedAt;
}

TEST(TTimerTest, SameValueKeepsTheCountAChangedOneRestartsIt) {
  struct Case {
    const char* what;
    std::function<void(TTimer&)> change;
    bool restarted;
  };
  const Case cases[] = {
      {"same interval", [](TTimer& t) { t.SetInterval(600); }, false},
      {"enabled again", [](TTimer& t) { t.SetEnabled(true); }, false},
      {"new interval", [](TTimer& t) { t.SetInterval(601); }, true},
      {"off and on",
       [](TTimer& t) {
         t.SetEnabled(false);
         t.SetEnabled(true);
       },
       true},
  };
  for (const Case& c : cases) {
    const qint64 at = firstTickAfter(c.change);
    ASSERT_GE(at, 0) << c.what << ": never ticked";
    if (c.restarted) {
      EXPECT_GE(at, 950) << c.what;  // 400 + a fresh 600
    } else {
      EXPECT_LT(at, 900) << c.what;  // the first count, at 600
    }
  }
}

TEST(TTimerTest, DisabledTimerNeverTicksAndTicksCarryTheSender) {
  QObject owner;
  TTimer timer(&owner, 50, false);
  QObject* sender = nullptr;
  int ticks = 0;
  timer.OnTimer = [&](QObject* s) {
    sender = s;
    ++ticks;
  };
  SpinFor(200);
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  EXPECT_TRUE(SpinUntil([&] { return ticks >= 2; }, 3000));
  EXPECT_EQ(sender, &timer);
}

TEST(TApplicationTest, AnExceptionLeavingAHandlerIsShownAndTheLoopGoesOn) {
  CallLog log;
  RecordDialogs(&log);
  bool after = false;
  QTimer::singleShot(0, [] { throw std::runtime_error("handler failed"); });
  QTimer::singleShot(20, [&] { after = true; });
  EXPECT_TRUE(SpinUntil([&] { return after; }, 3000));
  SetDialogHook(nullptr);
  EXPECT_EQ(log.entries, std::vector<std::string>{"Error handler failed"});
}

// A box's loop inside a hold (the Exam.ini error inside FormShow) handles no tick; the tick
// that came due follows from the event loop once the hold ends, once, and only for a timer
// whose count was not started afresh meanwhile.
TEST(TTimerTest, HeldTicksWaitAndFollowOnceFromTheLoop) {
  QObject owner;
  TTimer due(&owner, 30, true);
  TTimer restarted(&owner, 30, true);
  std::vector<std::string> ticks;
  due.OnTimer = [&](QObject*) { ticks.push_back("due"); };
  restarted.OnTimer = [&](QObject*) { ticks.push_back("restarted"); };
  {
    TTimer::TickHold hold;
    SpinFor(200);  // as a modal box's loop would
    EXPECT_TRUE(ticks.empty());
    restarted.SetInterval(5000);  // a count started afresh drops the owed tick
    due.SetEnabled(false);
    due.SetEnabled(true);
    SpinFor(100);
  }
  EXPECT_TRUE(ticks.empty()) << "owed ticks come from the event loop, not from the hold's end";
  restarted.SetEnabled(false);
  ASSERT_TRUE(SpinUntil([&] { return !ticks.empty(); }, 3000));
  EXPECT_EQ(ticks.front(), "due");
  EXPECT_EQ(std::count(ticks.begin(), ticks.end(), "restarted"), 0);
}

TEST(TTimerTest, DroppedHoldForgetsTheOwedTicks) {
  QObject owner;
  TTimer timer(&owner, 400, true);
  int ticks = 0;
  timer.OnTimer = [&](QObject*) { ++ticks; };
  {
    TTimer::TickHold hold;
    SpinFor(450);  // one tick owed; the next count ends at 800 ms
    hold.Drop();
  }
  SpinFor(100);
  EXPECT_EQ(ticks, 0);
}

// A close request inside the hold is remembered, closes the modal box that is open so that
// nobody has to answer it first, and is carried out from the loop when the hold ends.
TEST(TApplicationTest, HeldCloseRequestClosesTheBoxAndFollowsTheHold) {
  QWidget window;
  window.show();
  QDialog box;
  box.setWindowModality(Qt::ApplicationModal);
  bool boxClosedInside = false;
  {
    TApplication::CloseHold hold(&window);
    box.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    EXPECT_FALSE(window.close()) << "not carried out inside the hold";
    EXPECT_TRUE(hold.Requested());
    boxClosedInside = !box.isVisible();
    EXPECT_TRUE(window.isVisible());
  }
  EXPECT_TRUE(boxClosedInside);
  EXPECT_TRUE(window.isVisible()) << "carried out from the loop, after the hold";
  EXPECT_TRUE(SpinUntil([&] { return !window.isVisible(); }, 3000));
}

TEST(TApplicationTest, WithoutARequestTheHoldClosesNothing) {
  QWidget window;
  window.show();
  {
    // Taken and dropped with no close request between.
    TApplication::CloseHold hold(&window);
  }
  SpinFor(50);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.close());
}

QStringList* qtWarnings = nullptr;
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg && type != QtInfoMsg && qtWarnings != nullptr) qtWarnings->append(text);
}

// A maximised form covers its screen again when the screen's size changes, however often
// its state was set; one set back to normal stays where it is put. Qt has nothing to say
// about the connection (it refuses some kinds of connection with only a warning).
TEST(TFormTest, MaximisedFormFollowsItsScreensSize) {
  QStringList warnings;
  qtWarnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
  TForm form;
  form.SetBorderStyle(bsNone);
  form.SetWindowState(wsMaximized);
  form.SetWindowState(wsMaximized);
  form.show();
  QScreen* screen = form.screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(SpinUntil([&] { return form.geometry() == screen->geometry(); }));

  form.setGeometry(10, 10, 50, 40);
  emit screen->geometryChanged(screen->geometry());
  EXPECT_EQ(form.geometry(), screen->geometry());

  form.SetWindowState(wsNormal);
  SpinFor(50);
  form.setGeometry(10, 10, 50, 40);
  emit screen->geometryChanged(screen->geometry());
  EXPECT_EQ(form.geometry(), QRect(10, 10, 50, 40));

  qInstallMessageHandler(previous);
  qtWarnings = nullptr;
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

}  // namespace
