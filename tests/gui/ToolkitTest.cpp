// The toolkit semantics that later code relies on: the timer's Enabled/Interval rules, the
// address-event queue's order, non-reentrancy and hold, and the per-message catch.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <stdexcept>
#include <thread>

#include "GuiTestSupport.h"
#include "browser/AddressEventQueue.h"
#include "browser/TChromium.h"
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

TEST(AddressEventQueueTest, EventsFromAnotherThreadArriveInOrderOnTheGuiThread) {
  AddressEventQueue queue;
  std::vector<std::string> seen;
  bool offThread = false;
  queue.OnEvent = [&](const std::string& a) {
    if (QThread::currentThread() != qApp->thread()) offThread = true;
    seen.push_back(a);
  };
  std::thread engine([&] {
    for (int i = 0; i < 500; ++i) queue.Post("http://h/" + std::to_string(i));
  });
  engine.join();
  ASSERT_TRUE(SpinUntil([&] { return seen.size() == 500; }));
  EXPECT_FALSE(offThread);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(seen[i], "http://h/" + std::to_string(i));
}

TEST(AddressEventQueueTest, AHandlerThatNavigatesOrSpinsTheLoopIsNotReentered) {
  AddressEventQueue queue;
  std::vector<std::string> trace;
  int depth = 0;
  int deepest = 0;
  queue.OnEvent = [&](const std::string& a) {
    deepest = std::max(deepest, ++depth);
    trace.push_back("begin " + a);
    if (a == "first") {
      queue.Post("from-inside");  // as a NavigateTo made inside the handler would report
      SpinFor(50);                // a modal box inside the handler runs a nested loop
    }
    trace.push_back("end " + a);
    --depth;
  };
  queue.Post("first");
  queue.Post("second");
  ASSERT_TRUE(SpinUntil([&] { return trace.size() == 6; }));
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(trace,
            (std::vector<std::string>{"begin first", "end first", "begin second", "end second",
                                      "begin from-inside", "end from-inside"}));
}

TEST(AddressEventQueueTest, HeldDeliveryResumesInOrderWhenReleased) {
  AddressEventQueue queue;
  std::vector<std::string> seen;
  AddressEventQueue::Hold hold;
  queue.OnEvent = [&](const std::string& a) {
    seen.push_back(a);
    if (a == "lookup") hold = queue.HoldDelivery();
  };
  for (const char* a : {"lookup", "b", "c"}) queue.Post(a);
  SpinFor(100);
  EXPECT_EQ(seen, std::vector<std::string>{"lookup"});
  EXPECT_EQ(queue.Pending(), 2u);
  hold.Release();
  ASSERT_TRUE(SpinUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"lookup", "b", "c"}));
}

// The browser component's own path: the engine side reports from its thread, the handler
// runs on the GUI thread, in order, one at a time, even when it navigates and spins a loop.
TEST(TChromiumEventsTest, ReportsFromTheEngineThreadReachTheHandlerInOrder) {
  TChromium browser(nullptr);
  std::vector<std::string> seen;
  int depth = 0, deepest = 0;
  bool offThread = false;
  browser.OnAddressChange = [&](TChromium* sender, const std::string& a) {
    if (sender != &browser || QThread::currentThread() != qApp->thread()) offThread = true;
    deepest = std::max(deepest, ++depth);
    seen.push_back(a);
    browser.NavigateTo("http://elsewhere/");  // no browser yet: neither queued nor reported
    SpinFor(1);
    --depth;
  };
  std::thread engine([&] {
    for (int i = 0; i < 200; ++i) browser.ReportAddressChange("http://h/" + std::to_string(i));
  });
  engine.join();
  ASSERT_TRUE(SpinUntil([&] { return seen.size() == 200; }));
  SpinFor(50);
  EXPECT_EQ(seen.size(), 200u) << "NavigateTo before the browser exists reported something";
  EXPECT_FALSE(offThread);
  EXPECT_EQ(deepest, 1);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(seen[i], "http://h/" + std::to_string(i));
  EXPECT_EQ(browser.CurrentAddress(), "");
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

}  // namespace
