// The window's exam handlers with the real widgets, a browser double, recorded message boxes
// and the recording window-system fake: the lookup against a raw loopback server, the lock
// markers, and the exit bar.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>
#include <functional>
#include <utility>

#include "GuiTestSupport.h"
#include "QuorvexBuildConfig.h"
#include "RawServer.h"
#include "User32Fake.h"
#include "exam/ExamLookup.h"
#include "exam/TrustedOrigins.h"
#include "lock/LockMode.h"
#include "settings/ExamSettings.h"

namespace {

std::string http200(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string found(const std::string& lock, const std::string& on, const std::string& off,
                  const std::string& top = "1", const std::string& bottom = "1") {
  return R"({"code":1,"data":{"exam_url":"http://exam.test/paper","exam_name":"\u671f\u4e2d",)"
         R"("exam_lock":")" +
         lock + R"(","exam_lock_on_key":")" + on + R"(","exam_lock_off_key":")" + off +
         R"(","exam_lock_password":"0123","exam_ui_top":")" + top + R"(","exam_ui_bottom":")" +
         bottom + R"("}})";
}

class Handlers : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExamSettings();
    ResetTrustedOrigins();
    user32fake::Reset();
    RecordDialogs(&log);
    auto b = std::make_unique<BrowserDouble>(&log);
    browser = b.get();
    form = std::make_unique<TForm1>(std::move(b));
    form->LookupFetchOptions.stallTimeoutSeconds = 2;
    form->Show();
    form->Timer1->SetEnabled(false);  // the start navigation is not what these tests drive
    log.entries.clear();
  }
  void TearDown() override {
    form.reset();
    SetDialogHook(nullptr);
  }

  // Reports address and waits until the handler has finished with it.
  void report(const std::string& address) {
    const size_t before = log.entries.size();
    browser->Report(address);
    SpinUntil([&] { return !form->LookupInProgress() && log.entries.size() > before; }, 300);
    SpinUntil([&] { return !form->LookupInProgress(); }, 10000);
    SpinFor(30);
  }
  // The server stands for the exam service: its origin is the configured start page's.
  std::string lookupAddress(const RawServer& s, const std::string& code = "123456") {
    return lookupAddress(s.port(), code);
  }
  std::string lookupAddress(int port, const std::string& code = "123456") {
    ConfigURL = "http://127.0.0.1:" + std::to_string(port) + "/login";
    return "http://127.0.0.1:" + std::to_string(port) + "/login/exam/" + code;
  }
  bool locked() const { return KeyboardHook != nullptr; }

  CallLog log;
  BrowserDouble* browser = nullptr;
  std::unique_ptr<TForm1> form;
};

TEST_F(Handlers, LookupOutcomes) {
  const std::string network = std::string("Message ") + kMessageNetworkFailure;
  const std::string notFound = std::string("Message ") + kMessageExamNotFound;
  const std::string unreadable = std::string("Message ") + kMessageReplyUnreadable;
  struct Case {
    const char* what;
    std::string reply;
    bool isFound;
    std::vector<std::string> calls;  // "" stands for the NavigateTo back to the service
  };
  const Case cases[] = {
      {"found", http200(found("1", "", "")), true, {"NavigateTo http://exam.test/paper"}},
      {"code as string",
       http200(R"({"code":"1","data":{"exam_url":"https://exam.test/u","exam_name":"n",)"
               R"("exam_lock":"1","exam_lock_on_key":"","exam_lock_off_key":"",)"
               R"("exam_lock_password":"","exam_ui_top":"1","exam_ui_bottom":"1"}})"),
       true,
       {"NavigateTo https://exam.test/u"}},
      {"an exam page that is not a web page",
       http200(R"({"code":1,"data":{"exam_url":"file:///etc/","exam_name":"n","exam_lock":"0",)"
               R"("exam_lock_on_key":"","exam_lock_off_key":"","exam_lock_password":"",)"
               R"("exam_ui_top":"1","exam_ui_bottom":"1"}})"),
       false,
       {unreadable, ""}},
      {"code 0", http200(R"({"code":0})"), false, {notFound, ""}},
      {"code true", http200(R"({"code":true})"), false, {notFound, ""}},
      {"not JSON", http200("<html>busy</html>"), false, {unreadable, ""}},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, {network, ""}},
      {"redirect",
       "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
       false,
       {network, ""}},
      {"not HTTP", "SSH-2.0-nothing\r\n", false, {network, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    RawServer server({{c.reply}});
    const std::string serviceBefore = ExamURL;
    report(lookupAddress(server));
    std::vector<std::string> want = c.calls;
    for (auto& w : want)
      if (w.empty()) w = "NavigateTo " + serviceBefore;
    EXPECT_EQ(log.entries, want);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_FALSE(form->CEFWindowParent1->isVisible())
        << "hidden until the browser leaves the lookup";
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_EQ(form->Timer2->Interval(), 500);
    EXPECT_EQ(ExamInfoLoaded, c.isFound);
    EXPECT_EQ(locked(), c.isFound);
    if (c.isFound) {
      EXPECT_NE(form->Label_Top->text(), "Quorvex");
    } else {
      EXPECT_EQ(form->Label_Top->text(), "Quorvex");
      EXPECT_EQ(ExamURL, serviceBefore);
    }
  }
}

TEST_F(Handlers, RefusedConnectionGivesTheNetworkMessage) {
  int port;
  {
    RawServer gone({{""}});
    port = gone.port();
  }
  const std::string service = ExamURL;
  report(lookupAddress(port));
  EXPECT_EQ(log.entries, (std::vector<std::string>{std::string("Message ") + kMessageNetworkFailure,
                                                   "NavigateTo " + service}));
}

TEST_F(Handlers, FoundReplyStoresTheExamAndHidesTheBarsItDoesNotWant) {
  RawServer server({{http200(found("0", "lock=on", "lock=off", "0", "0"))}});
  report(lookupAddress(server));
  EXPECT_EQ(form->Label_Top->text(), QString::fromUtf8("期中"));
  EXPECT_EQ(ExitPassword, "0123");
  EXPECT_EQ(LockOnKey, "lock=on");
  EXPECT_FALSE(locked());
  EXPECT_FALSE(form->Panel_Top->isVisible());
  EXPECT_FALSE(form->Panel_Bottom->isVisible());
  // The request is the bare one: no user agent, no cookie, Connection: close.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            "GET /login/exam/123456 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nConnection: close\r\n\r\n");
  // Leaving the lookup address shows the browser again on Timer2's next tick.
  browser->Address = "http://exam.test/paper";
  ASSERT_TRUE(SpinUntil([&] { return form->CEFWindowParent1->isVisible(); }, 3000));
  EXPECT_FALSE(form->Timer2->Enabled());
}

TEST_F(Handlers, MarkersSwitchLockModeForEveryAddressInOrder) {
  RawServer server({{http200(found("0", "lock=on", "lock=off")), 300}});
  const std::string lockLeft = std::string("Message ") + kMessageLockLeft;
  // An address reported during the lookup waits for it, and so already sees its markers.
  browser->Report(lookupAddress(server));
  ASSERT_TRUE(SpinUntil([&] { return form->LookupInProgress(); }));
  browser->Report("http://exam.test/paper?lock=on");
  ASSERT_TRUE(SpinUntil([&] { return locked(); }));
  EXPECT_EQ(log.entries, std::vector<std::string>{"NavigateTo http://exam.test/paper"});

  struct Step {
    const char* address;
    bool lockedAfter;
    bool notice;
  };
  const Step steps[] = {
      {"http://exam.test/paper?lock=on", true, false},   // LockOn while locked changes nothing
      {"http://exam.test/paper?LOCK=OFF", true, false},  // exact bytes only
      {"http://exam.test/paper?lock=off", false, true},
      {"http://exam.test/paper?lock=off", false, true},  // the notice again, already unlocked
      {"http://exam.test/next?lock=on&lock=off", false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.address);
    log.entries.clear();
    report(s.address);
    EXPECT_EQ(locked(), s.lockedAfter);
    EXPECT_EQ(log.entries,
              s.notice ? std::vector<std::string>{lockLeft} : std::vector<std::string>{});
  }
}

TEST_F(Handlers, EachEventForTheLookupAddressFetchesAgain) {
  RawServer server({{http200(found("1", "", ""))}});
  browser->Report(lookupAddress(server));
  browser->Report(lookupAddress(server));
  ASSERT_TRUE(SpinUntil([&] { return log.entries.size() == 2 && !form->LookupInProgress(); }));
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(log.entries, std::vector<std::string>(2, "NavigateTo http://exam.test/paper"));
  // No lookup for the marker in other capitals.
  report("http://127.0.0.1:" + std::to_string(server.port()) + "/Login/Exam/123456");
  EXPECT_EQ(server.connections(), 2);
}

// Only the service's origins count: a stranger's lookup address and markers are ordinary
// addresses, however they are spelled; the service's own keep every feature.
TEST_F(Handlers, OnlyTrustedOriginsLookUpOrSwitchTheLock) {
  RawServer service({{http200(found("1", "lock=on", "lock=off"))}});
  RawServer stranger({{http200(R"({"code":1})")}});
  report(lookupAddress(service));
  ASSERT_TRUE(locked());
  ASSERT_EQ(service.connections(), 1);
  const std::string strangerBase = "http://127.0.0.1:" + std::to_string(stranger.port());
  const std::string addresses[] = {
      strangerBase + "/login/exam/evil",
      strangerBase + "/x?lock=off",
      "http://127.0.0.2:" + std::to_string(service.port()) + "/login/exam/1?lock=off",
      "https://127.0.0.1:" + std::to_string(service.port() + 1) + "/login/exam/1?lock=off",
      "http://127.0.0.1:" + std::to_string(service.port()) + "@127.0.0.2/login/exam/1?lock=off",
      "file:///tmp/login/exam/1?lock=off",
      "data:text/html,login/exam?lock=off",
  };
  for (const std::string& a : addresses) {
    SCOPED_TRACE(a);
    log.entries.clear();
    report(a);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(locked());
    EXPECT_TRUE(form->CEFWindowParent1->isVisible() || form->Timer2->Enabled());
  }
  EXPECT_EQ(stranger.connections(), 0);
  EXPECT_EQ(ExitPassword, "0123");
  // The exam page's origin, named by the trusted reply, keeps its markers; and the service's
  // other lookup addresses ("login/exam" in a query too) still look up.
  report("http://exam.test/end?lock=off");
  EXPECT_FALSE(locked());
  report("http://127.0.0.1:" + std::to_string(service.port()) + "/start?next=login/exam/7");
  EXPECT_EQ(service.connections(), 2);
}

// Trust in the engine's spelling of an origin: the https form of a trusted http origin on the
// same host (80 to 443, or the same port), and IDN hosts mapped as the engine maps them.
TEST_F(Handlers, TrustedOriginsAsTheEngineSpellsThem) {
  ConfigURL = "http://exam.test/login";
  ResetTrustedOrigins();
  TrustOriginOf("http://paper.test:8080/exam");
  TrustOriginOf("http://fa\xC3\x9F.example/exam");
  const bool transitional = EngineMapsIdnTransitionally();
  const struct {
    const char* address;
    bool trusted;
  } cases[] = {
      {"http://exam.test/x", true},
      {"https://exam.test/x", true},
      {"https://exam.test:443/x", true},
      {"https://exam.test:80/x", false},
      {"https://exam.test:8443/x", false},
      {"http://exam.test:443/x", false},
      {"https://paper.test:8080/x", true},
      {"https://paper.test/x", false},
      {"http://paper.test/x", false},
      {"https://www.exam.test/x", false},
      // Sharp s as the engine of the build maps it: fass (transitionally) or xn--fa-hia.
      {"http://fass.example/x", transitional},
      {"http://xn--fa-hia.example/x", !transitional},
      {"https://fass.example/x", transitional},
      {"https://xn--fa-hia.example/x", !transitional},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTrustedAddress(c.address), c.trusted) << c.address;
  // The service's upgrade, which the lookup follows: the same address in its https form.
  const struct {
    const char* from;
    const char* to;
    bool upgrade;
  } upgrades[] = {
      {"http://exam.test/login/exam/1?q", "https://exam.test/login/exam/1?q", true},
      {"http://exam.test:80/login/exam/1", "https://exam.test:443/login/exam/1#f", true},
      {"http://exam.test:8080/login/exam/1", "https://exam.test:8080/login/exam/1", true},
      {"http://exam.test:8080/login/exam/1", "https://exam.test/login/exam/1", false},
      {"http://exam.test/login/exam/1", "https://exam.test:80/login/exam/1", false},
      {"http://exam.test/login/exam/1", "https://other.test/login/exam/1", false},
      {"http://exam.test/login/exam/1", "https://exam.test/login/exam/2", false},
      {"http://exam.test/login/exam/1", "http://exam.test/login/exam/1", false},
      {"https://exam.test/login/exam/1", "https://exam.test/login/exam/1", false},
      {"http://exam.test/login/exam/1", "", false},
  };
  for (const auto& u : upgrades) EXPECT_EQ(IsHttpsUpgrade(u.from, u.to), u.upgrade) << u.to;
  const std::string deviating = "http://u\xC3\x9F@Fa\xC3\x9F\xE2\x80\x8D.example:1/\xC3\x9F";
  EXPECT_EQ(EngineHostSpelling(deviating),
            transitional ? "http://u\xC3\x9F@Fass.example:1/\xC3\x9F" : deviating);
  ResetTrustedOrigins();
}

// Markers count only where the client or a trusted document started the navigation; and
// once locked, a later lookup of an exam without the lock leaves the lock on.
TEST_F(Handlers, MarkersNeedATrustedStarterAndALookupNeverUnlocks) {
  RawServer service(
      {{http200(found("1", "lock=on", "lock=off"))}, {http200(found("0", "lock=on", "lock=off"))}});
  report(lookupAddress(service));
  ASSERT_TRUE(locked());
  const std::string base = "http://127.0.0.1:" + std::to_string(service.port());
  browser->Source.byClient = false;
  browser->Source.initiator = "http://127.0.0.2:9/";
  report(base + "/x?lock=off");
  EXPECT_TRUE(locked()) << "a stranger's navigation to the service's lock-off marker";
  browser->Source.known = false;
  browser->Source.initiator = base + "/";
  report(base + "/x?lock=off");
  EXPECT_TRUE(locked()) << "a document that no request of the main frame brought";
  browser->Source.known = true;
  report(lookupAddress(service, "654321"));
  EXPECT_TRUE(locked()) << "a later lookup unlocked";
  EXPECT_EQ(ExamLock, "0");
  report(base + "/x?lock=off");
  EXPECT_FALSE(locked()) << "the service's own document sends the lock-off marker";
}

// Home wins over an outstanding lookup: no message, no navigation back, only its markers.
TEST_F(Handlers, HomeDuringALookupEndsItWithoutItsMessage) {
  RawServer slow({{http200(R"({"code":0})"), 1500}});
  ConfigURL = "http://127.0.0.1:" + std::to_string(slow.port()) + "/login";
  browser->Report(lookupAddress(slow));
  ASSERT_TRUE(SpinUntil([&] { return form->LookupInProgress(); }));
  form->Label_LeftDblClick(form->Label_Left);
  form->BitBtn_Home->click();
  EXPECT_FALSE(form->LookupInProgress());
  SpinFor(2500);
  EXPECT_EQ(log.entries, std::vector<std::string>{"NavigateTo " + ConfigURL});
}

// A found lookup's title, lock mode and bars wait for the exam page's request; Home and Retry
// in between cancel them (their own navigation replaces the exam page's), so that nothing of
// the exam's overwrites what they set.
TEST_F(Handlers, HomeAndRetryCancelTheRestOfAFoundLookup) {
  RawServer service({{http200(found("1", "", "", "0", "0"))}});
  for (QPushButton* button : {form->BitBtn_Home, form->BitBtn_Retry}) {
    SCOPED_TRACE(button->text().toStdString());
    browser->StartsNavigations = false;
    browser->Report(lookupAddress(service));
    ASSERT_TRUE(SpinUntil([&] {
      return ExamInfoLoaded && !log.entries.empty() &&
             log.entries.back() == "NavigateTo http://exam.test/paper";
    }));
    form->Label_LeftDblClick(form->Label_Left);
    button->click();
    EXPECT_FALSE(form->LookupInProgress());
    SpinFor(1300);
    EXPECT_FALSE(locked());
    EXPECT_EQ(form->Label_Top->text(), "Quorvex");
    EXPECT_TRUE(form->Panel_Top->isVisible());
    ExamInfoLoaded = false;
    log.entries.clear();
  }
  // Without them, the rest comes once the request is under way.
  browser->StartsNavigations = true;
  report(lookupAddress(service));
  EXPECT_TRUE(locked());
  EXPECT_FALSE(form->Panel_Top->isVisible());
}

// Home with a preset code looks it up at the service, also once ExamURL is an exam page.
TEST_F(Handlers, HomeWithAPresetCodeLooksUpAtTheService) {
  ConfigKey = "123456";
  ExamURL = "http://exam.test/paper";
  form->BitBtn_Home->click();
  EXPECT_EQ(log.entries,
            std::vector<std::string>{"NavigateTo " + ServiceLoginURL + "/exam/123456"});
}

// A page that floods address changes costs a counter per event, not its address.
TEST_F(Handlers, AFloodOfAddressEventsIsHandledInOrderAtConstantCost) {
  LockOnKey = "lock=on";
  ConfigURL = "http://exam.test/login";
  const std::string big(1 << 20, 'x');
  for (int i = 0; i < 200; ++i) browser->Report("http://exam.test/p#" + big);
  EXPECT_EQ(browser->PendingAddressEvents(), 200u);
  browser->Report("http://exam.test/p?lock=on");
  ASSERT_TRUE(SpinUntil([&] { return browser->PendingAddressEvents() == 0; }));
  EXPECT_TRUE(locked()) << "each event reads the address at delivery";
}

// ----- exit bar -----

// Runs act inside the message loop; true when it ended the loop (the client terminating).
// The application's message loop runs; the fallback leaves it with exit(), which, unlike
// the client's quit, closes no window.
bool Terminates(const std::function<void()>& act) {
  bool timedOut = false;
  QTimer fallback;
  fallback.setSingleShot(true);
  QObject::connect(&fallback, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::exit(0);
  });
  QTimer::singleShot(0, act);
  fallback.start(400);
  QCoreApplication::exec();
  return !timedOut;
}

const std::string kDefaultWithADigitMore = std::string(kBuildDefaultExitPassword) + "0";

TEST_F(Handlers, ExitPasswordInForce) {
  struct Case {
    const char* what;
    std::function<void()> state;
    const char* typed;
    bool ends;
  };
  const Case cases[] = {
      {"built-in default before any lookup", [] {}, kBuildDefaultExitPassword, true},
      {"default with a digit more", [] {}, kDefaultWithADigitMore.c_str(), false},
      {"PASSWORD from Exam.ini", [] { ConfigPassword = "271828"; }, "271828", true},
      {"lookup's password replaces PASSWORD",
       [] {
         ConfigPassword = "271828";
         ExitPassword = "0123";
         ExamInfoLoaded = true;
       },
       "271828", false},
      {"lookup's password",
       [] {
         ExitPassword = "0123";
         ExamInfoLoaded = true;
       },
       "0123", true},
      {"texts, not numbers",
       [] {
         ExitPassword = "0123";
         ExamInfoLoaded = true;
       },
       "123", false},
      {"empty password, empty entry",
       [] {
         ExitPassword = "";
         ExamInfoLoaded = true;
       },
       "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.state();
    form->Label_LeftDblClick(form->Label_Left);
    form->Edit_Exit->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(Terminates([&] { form->BitBtn_Exit->click(); }), c.ends);
    if (!c.ends) {
      EXPECT_EQ(form->Edit_Exit->text(), QString()) << "a wrong password is not kept either";
      EXPECT_FALSE(form->Edit_Exit->isUndoAvailable());
      EXPECT_TRUE(form->Edit_Exit->isVisible());
      EXPECT_TRUE(log.entries.empty()) << "a wrong password is answered by nothing";
    }
  }
}

TEST_F(Handlers, EnterInTheEntryIsExit) {
  form->Label_LeftDblClick(form->Label_Left);
  form->Edit_Exit->setText(QString::fromLatin1(kBuildDefaultExitPassword));
  EXPECT_TRUE(Terminates([&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Edit_Exit, &press);
  }));
}

TEST_F(Handlers, EntryTakesSixDigitsOnly) {
  QString text = "12a";
  int pos = 0;
  ASSERT_NE(form->Edit_Exit->validator(), nullptr);
  EXPECT_EQ(form->Edit_Exit->validator()->validate(text, pos), QValidator::Invalid);
  text = "123456";
  EXPECT_EQ(form->Edit_Exit->validator()->validate(text, pos), QValidator::Acceptable);
  EXPECT_EQ(form->Edit_Exit->maxLength(), 6);
}

// Masked, no menu, no drag; every button's click and every hiding of the bar empties the
// entry, with nothing left to undo.
TEST_F(Handlers, TheEntryKeepsNothingOfWhatWasTyped) {
  EXPECT_EQ(form->Edit_Exit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form->Edit_Exit->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_FALSE(form->Edit_Exit->dragEnabled());
  ConfigURL = "http://service.test/login";
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"Retry", [&] { form->BitBtn_Retry->click(); }},
      {"Home", [&] { form->BitBtn_Home->click(); }},
      {"Exit, wrong password", [&] { form->BitBtn_Exit->click(); }},
      {"Timer3", [&] { form->Timer3Timer(form->Timer3); }},
  };
  for (const auto& [what, act] : actions) {
    SCOPED_TRACE(what);
    form->Label_LeftDblClick(form->Label_Left);
    form->Edit_Exit->insert("31");  // as typed: undoable
    act();
    EXPECT_EQ(form->Edit_Exit->text(), QString());
    form->Edit_Exit->undo();
    EXPECT_EQ(form->Edit_Exit->text(), QString()) << "undo gives it back";
  }
}

TEST_F(Handlers, DoubleClickShowsTheBarTimer3HidesIt) {
  form->Label_LeftDblClick(form->Label_Left);
  for (QWidget* w : std::initializer_list<QWidget*>{form->Edit_Exit, form->BitBtn_Exit,
                                                    form->BitBtn_Retry, form->BitBtn_Home})
    EXPECT_TRUE(w->isVisible());
  form->Edit_Exit->setText("31");
  form->Timer3Timer(form->Timer3);
  for (QWidget* w : std::initializer_list<QWidget*>{form->Edit_Exit, form->BitBtn_Exit,
                                                    form->BitBtn_Retry, form->BitBtn_Home})
    EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(form->Timer3->Enabled()) << "the timer keeps running";
  form->Label_LeftDblClick(form->Label_Left);
  EXPECT_EQ(form->Edit_Exit->text(), "");
}

TEST_F(Handlers, RetryReloadsOnlyAndHomeRepeatsTheStartNavigation) {
  LockOn();
  const std::string title = form->Label_Top->text().toStdString();
  form->Label_LeftDblClick(form->Label_Left);
  form->BitBtn_Retry->click();
  EXPECT_EQ(log.entries, std::vector<std::string>{"ReloadPage"});
  EXPECT_TRUE(locked());
  EXPECT_EQ(form->Label_Top->text().toStdString(), title);
  EXPECT_TRUE(form->BitBtn_Retry->isVisible());

  log.entries.clear();
  ConfigURL = "http://service.test/login";
  ConfigName = "Home page";
  form->BitBtn_Home->click();
  form->BitBtn_Home->click();
  EXPECT_EQ(log.entries, std::vector<std::string>(2, "NavigateTo http://service.test/login"));
  EXPECT_EQ(form->Label_Top->text(), "Home page");
  EXPECT_TRUE(locked()) << "Home without the exit password keeps the lock";
  // With the exit password in force in the entry, Home leaves lock mode as configured.
  form->Edit_Exit->setText(QString::fromStdString(ExitPasswordInForce()));
  form->BitBtn_Home->click();
  EXPECT_FALSE(locked()) << "LOCK is not set: the start navigation leaves lock mode";
  // Timer1's own tick is unchanged: it leaves lock mode with no password.
  LockOn();
  form->Edit_Exit->clear();
  form->Timer1Timer(form->Timer1);
  EXPECT_FALSE(locked());
}

}  // namespace
