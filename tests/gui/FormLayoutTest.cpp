// The main window as FormShow lays it out, with the real widgets: the bar heights, the
// labels' positions for the sizes the toolkit gives them, the exit controls relative to the
// notice, the timers' settings, and that nothing is recomputed later.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include "GuiTestSupport.h"
#include "User32Fake.h"
#include "settings/ExamSettings.h"

namespace {

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, int> cases[] = {{6.5, 6},  {7.5, 8},   {15.6, 16},  {13.2, 13}, {0.5, 0},
                                          {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {-7.2, -7}};
  for (auto [x, want] : cases) EXPECT_EQ(RoundHalfEven(x), want) << x;
}

class FormLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExamSettings();
    user32fake::Reset();
    RecordDialogs(&log);
    auto browser = std::make_unique<BrowserDouble>(&log);
    form = std::make_unique<TForm1>(std::move(browser));
    form->Show();
  }
  void TearDown() override {
    form.reset();
    SetDialogHook(nullptr);
  }
  CallLog log;
  std::unique_ptr<TForm1> form;
};

TEST_F(FormLayout, BarsTitleNoticeAndAddressFollowTheRules) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(form->windowTitle(), "Form1");
  ASSERT_TRUE(SpinUntil([&] { return form->width() == screen.width(); }));

  EXPECT_EQ(form->Panel_Top->geometry(), QRect(0, 0, form->width(), 60));
  EXPECT_EQ(form->Panel_Bottom->geometry(), QRect(0, form->height() - 40, form->width(), 40));
  EXPECT_EQ(form->Panel_Main->geometry(), QRect(0, 60, form->width(), form->height() - 100));
  // The browser's host fills the panel inside its one-pixel bevel.
  EXPECT_EQ(form->CEFWindowParent1->geometry(), form->Panel_Main->rect().adjusted(1, 1, -1, -1));

  const TLabel* top = form->Label_Top;
  EXPECT_EQ(top->text(), "Quorvex");
  EXPECT_EQ(top->font().pointSize(), 16);
  EXPECT_EQ(top->font().family(), "Microsoft YaHei");
  EXPECT_EQ(top->palette().color(QPalette::WindowText), QColor(0x50, 0x50, 0x50));
  EXPECT_EQ(top->x(), 20);
  EXPECT_EQ(top->y(), RoundHalfEven((60 - top->height()) * 0.4));
  EXPECT_GT(top->height(), 10) << "sized for its text";

  const TLabel* left = form->Label_Left;
  EXPECT_EQ(left->text(), QString::fromUtf8("提示：考试过程全程锁屏"));
  EXPECT_EQ(left->font().pointSize(), 9);
  EXPECT_EQ(left->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(left->pos(), QPoint(20, RoundHalfEven((40 - left->height()) * 0.4)));

  const TLabel* right = form->Label_Right;
  EXPECT_TRUE(right->text().startsWith(QString::fromUtf8("Local：")));
  EXPECT_EQ(right->font().pointSize(), 9);
  EXPECT_EQ(right->x(), form->Panel_Bottom->width() - right->width() - 30);
  EXPECT_EQ(right->y(), RoundHalfEven((40 - right->height()) * 0.4));
}

TEST_F(FormLayout, ExitControlsSitAfterTheNoticeAndStartHidden) {
  const QLineEdit* edit = form->Edit_Exit;
  const TLabel* left = form->Label_Left;
  EXPECT_EQ(edit->geometry(), QRect(left->x() + left->width() + 20, 6, 64, 28));
  EXPECT_EQ(edit->maxLength(), 6);
  int x = edit->x() + 64 + 10;
  for (QPushButton* b : {form->BitBtn_Exit, form->BitBtn_Retry, form->BitBtn_Home}) {
    EXPECT_EQ(b->geometry(), QRect(x, 5, 72, 28)) << b->text().toStdString();
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
    x += 72 + 10;
  }
  EXPECT_FALSE(edit->isVisible());
  EXPECT_TRUE(form->BitBtn_Exit->isDefault());
  EXPECT_EQ(form->BitBtn_Exit->text(), "Exit");
  EXPECT_EQ(form->BitBtn_Retry->text(), "Retry");
  EXPECT_EQ(form->BitBtn_Home->text(), "Home");
}

TEST_F(FormLayout, TimersBrowserAndConfigurationInTheirOrder) {
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_EQ(form->Timer1->Interval(), 1000);
  EXPECT_FALSE(form->Timer2->Enabled());
  EXPECT_EQ(form->Timer2->Interval(), 1000);
  EXPECT_TRUE(form->Timer3->Enabled());
  EXPECT_EQ(form->Timer3->Interval(), 20000);
  EXPECT_EQ(log.entries, std::vector<std::string>{"CreateBrowser host=TCEFWindowParent name=''"});
  // No Exam.ini beside the test: LoadConfig has set the defaults.
  EXPECT_EQ(ConfigURL, ServiceLoginURL);
  EXPECT_EQ(ConfigPassword, DefaultExitPassword);
}

TEST_F(FormLayout, LayoutIsComputedOnceAndHiddenBarsGiveTheirSpace) {
  const QRect rightBefore = form->Label_Right->geometry();
  const QRect editBefore = form->Edit_Exit->geometry();
  form->Label_Right->SetText("Local：255.255.255.255 and more");
  form->Label_Left->SetText("提示：一段更长的提示文字");
  EXPECT_EQ(form->Label_Right->pos(), rightBefore.topLeft());
  EXPECT_EQ(form->Edit_Exit->geometry(), editBefore);

  form->Panel_Top->hide();
  ASSERT_TRUE(SpinUntil([&] { return form->Panel_Main->y() == 0; }, 2000));
  form->Panel_Bottom->hide();
  ASSERT_TRUE(SpinUntil([&] { return form->Panel_Main->height() == form->height(); }, 2000));
  EXPECT_EQ(form->CEFWindowParent1->size(), form->Panel_Main->size() - QSize(2, 2));
}

// Run with a screen narrower than the address label and its margin (see CMakeLists), with
// whatever fonts the machine has: the label's left goes negative and is kept.
TEST_F(FormLayout, NarrowScreenGivesANegativeAddressLeft) {
  if (QGuiApplication::primaryScreen()->geometry().width() > 120)
    GTEST_SKIP() << "needs the narrow screen";
  const TLabel* right = form->Label_Right;
  ASSERT_GT(right->width() + 30, form->Panel_Bottom->width()) << "the label fits the screen";
  EXPECT_LT(right->x(), 0);
  EXPECT_EQ(right->x(), form->Panel_Bottom->width() - right->width() - 30);
}

// Enter runs Exit only from the entry: an Enter that the page leaves untaken reaches the
// window too, and must not end the run even when the password in force is empty.
TEST_F(FormLayout, EnterFromThePageIsNotExit) {
  ExitPassword = "";
  ExamInfoLoaded = true;
  form->Label_LeftDblClick(form->Label_Left);
  auto* page = new QWidget(form->CEFWindowParent1);  // stands in for the browser's view
  page->setFocusPolicy(Qt::StrongFocus);
  page->show();
  page->setFocus();
  ASSERT_EQ(form->focusWidget(), page);
  QTimer::singleShot(0, [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &press);
  });
  QTimer::singleShot(300, [] { QCoreApplication::exit(7); });
  // Exit's termination would end the loop with 0 at once.
  EXPECT_EQ(QCoreApplication::exec(), 7) << "Enter on the page ended the run";
  EXPECT_TRUE(form->Edit_Exit->isVisible());
}

}  // namespace
