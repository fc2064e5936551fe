// The browser binding's event hand-over: events posted from any thread reach the handler on
// the GUI thread, one at a time, in order, never re-entrantly, held while a lookup is out;
// each carries no text of its own, so a flood costs a counter.
#include <gtest/gtest.h>

#include <QThread>
#include <thread>

#include "GuiTestSupport.h"
#include "browser/AddressEventQueue.h"
#include "browser/TChromium.h"

namespace {

TEST(AddressEventQueueTest, EventsFromAnotherThreadArriveOneByOneOnTheGuiThread) {
  AddressEventQueue queue;
  int seen = 0;
  bool offThread = false;
  queue.OnEvent = [&] {
    if (QThread::currentThread() != qApp->thread()) offThread = true;
    ++seen;
  };
  std::thread engine([&] {
    for (int i = 0; i < 500; ++i) queue.Post();
  });
  engine.join();
  ASSERT_TRUE(SpinUntil([&] { return seen == 500; }));
  SpinFor(20);
  EXPECT_EQ(seen, 500);
  EXPECT_FALSE(offThread);
}

TEST(AddressEventQueueTest, AHandlerThatSpinsTheLoopIsNotReenteredAndHoldsWait) {
  AddressEventQueue queue;
  std::vector<std::string> trace;
  int depth = 0, deepest = 0, n = 0;
  AddressEventQueue::Hold hold;
  queue.OnEvent = [&] {
    const int me = ++n;
    deepest = std::max(deepest, ++depth);
    trace.push_back("begin " + std::to_string(me));
    if (me == 1) {
      queue.Post();  // as a NavigateTo made inside the handler would report
      SpinFor(50);   // a modal box inside the handler runs a nested loop
      hold = queue.HoldDelivery();
    }
    trace.push_back("end " + std::to_string(me));
    --depth;
  };
  queue.Post();
  queue.Post();
  SpinFor(100);
  EXPECT_EQ(trace, (std::vector<std::string>{"begin 1", "end 1"}));
  EXPECT_EQ(queue.Pending(), 2u);
  hold.Release();
  ASSERT_TRUE(SpinUntil([&] { return trace.size() == 6; }));
  EXPECT_EQ(deepest, 1);
}

// The component's own path: the handler gets the committed address as it is at delivery,
// and a browser that does not exist yet neither navigates nor reports.
TEST(TChromiumEventsTest, TheHandlerReadsTheAddressAtDeliveryAndNeverReenters) {
  TChromium browser(nullptr);
  std::vector<std::string> seen;
  int depth = 0, deepest = 0;
  browser.OnAddressChange = [&](TChromium* sender, const std::string& a) {
    EXPECT_EQ(sender, &browser);
    deepest = std::max(deepest, ++depth);
    seen.push_back(a);
    browser.NavigateTo("http://elsewhere/");  // no browser yet: neither queued nor reported
    SpinFor(1);
    --depth;
  };
  for (int i = 0; i < 200; ++i) browser.ReportAddressChange();
  ASSERT_TRUE(SpinUntil([&] { return seen.size() == 200; }));
  SpinFor(50);
  EXPECT_EQ(seen.size(), 200u) << "NavigateTo before the browser exists reported something";
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(browser.CurrentAddress(), "");
}

TEST(TChromiumEventsTest, EngineAddressTextIsTheEnginesOwnLeniency) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  http://h/login  ", "http://h/login"},
      {"\t\"http://h/\"", "\"http://h/\""},  // quotes are the reader's business, not ours
      {"http://h/a\tb\nc\rd", "http://h/abcd"},
      {"http://h/?q=%zz&r=%2F&s=%", "http://h/?q=%25zz&r=%2F&s=%25"},
      {"http://h/?q=1|2&t=%7E", "http://h/?q=1|2&t=%7E"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TChromium::EngineAddressText(c.in).toStdString(), c.out) << c.in;
}

}  // namespace
