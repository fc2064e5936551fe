// TForm1: creation of the controls, their bindings, and FormShow's one-time layout.
#include "ui/uMain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <cmath>

#include "QuorvexBuildConfig.h"
#include "lock/LockMode.h"
#include "settings/ExamSettings.h"
#include "settings/LoadConfig.h"
#include "toolkit/Dialogs.h"
#include "toolkit/TApplication.h"
#include "ui/GetLocalIP.h"

TForm1* Form1 = nullptr;

int RoundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

namespace {

// The style's glyph for the button's role; where the style has none for it (Fusion draws no
// Retry glyph without an icon theme), the style's own glyph of the nearest role.
QPushButton* makeButton(QWidget* parent, const char* caption, QStyle::StandardPixmap glyph,
                        QStyle::StandardPixmap fallback) {
  auto* b = new QPushButton(QString::fromLatin1(caption), parent);
  QIcon icon = b->style()->standardIcon(glyph, nullptr, b);
  if (icon.isNull() || icon.availableSizes().isEmpty())
    icon = b->style()->standardIcon(fallback, nullptr, b);
  b->setIcon(icon);
  b->setAutoDefault(false);
  return b;
}

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kSilver(0xC0, 0xC0, 0xC0);
// Two frames of a 60 Hz display: the view has drawn the engine's newest frame by then.
constexpr int kBrowserFrameMs = 34;

}  // namespace

TForm1::TForm1(std::unique_ptr<TChromium> browser) {
  setWindowTitle(QStringLiteral("Form1"));

  Panel_Top = new TPanel(this);
  Label_Top = new TLabel(Panel_Top);
  Panel_Main = new TPanel(this);
  CEFWindowParent1 = new TCEFWindowParent(Panel_Main);
  Panel_Bottom = new TPanel(this);
  Label_Left = new TLabel(Panel_Bottom);
  Label_Right = new TLabel(Panel_Bottom);
  Edit_Exit = new QLineEdit(Panel_Bottom);
  BitBtn_Exit =
      makeButton(Panel_Bottom, "Exit", QStyle::SP_DialogOkButton, QStyle::SP_DialogApplyButton);
  BitBtn_Retry =
      makeButton(Panel_Bottom, "Retry", QStyle::SP_DialogRetryButton, QStyle::SP_BrowserReload);
  BitBtn_Home =
      makeButton(Panel_Bottom, "Home", QStyle::SP_DialogHelpButton, QStyle::SP_MessageBoxQuestion);
  m_browserCover = new QWidget(Panel_Main);
  m_browserCover->setAutoFillBackground(true);
  m_browserCover->hide();
  if (browser) {
    browser->setParent(this);
    Chromium1 = browser.release();
  } else {
    Chromium1 = new TChromium(this);
  }

  BitBtn_Exit->setDefault(true);
  setTabOrder(Edit_Exit, BitBtn_Exit);
  setTabOrder(BitBtn_Exit, BitBtn_Retry);
  setTabOrder(BitBtn_Retry, BitBtn_Home);

  Label_Left->OnDblClick = [this](QObject* s) { Label_LeftDblClick(s); };
  connect(BitBtn_Exit, &QPushButton::clicked, this, [this] { BitBtn_ExitClick(BitBtn_Exit); });
  connect(BitBtn_Retry, &QPushButton::clicked, this, [this] { BitBtn_RetryClick(BitBtn_Retry); });
  connect(BitBtn_Home, &QPushButton::clicked, this, [this] { BitBtn_HomeClick(BitBtn_Home); });
  Chromium1->OnAddressChange = [this](TChromium* s, const std::string& a) {
    Chromium1AddressChange(s, a);
  };
  Chromium1->OnMainFrameNavigation = [this](const std::string& a) { ConcealForNavigation(a); };

  // The timers come last, running, so their first counts begin at the end of creation.
  Timer1 = new TTimer(this, kBuildStartDelayMs, true);
  Timer2 = new TTimer(this, 1000, true);
  Timer3 = new TTimer(this, 5000, true);
  Timer1->OnTimer = [this](QObject* s) { Timer1Timer(s); };
  Timer2->OnTimer = [this](QObject* s) { Timer2Timer(s); };
  Timer3->OnTimer = [this](QObject* s) { Timer3Timer(s); };

  ConfigErrorReporter = [](const std::string& text) { ShowErrorBox(text); };
  LockWindowStyle = &FormStyle;
  SetDialogOwner(this);
  if (Form1 == nullptr) Form1 = this;
}

TForm1::~TForm1() {
  FormDestroy(this);
  reapLookups(true);
  if (LockWindowStyle == &FormStyle) LockWindowStyle = nullptr;
  if (Form1 == this) Form1 = nullptr;
  SetDialogOwner(nullptr);
}

void TForm1::Show() {
  if (m_shown) {
    show();
    return;
  }
  m_shown = true;
  // Nothing of the run is handled before FormShow has finished, not even in the loop of a box
  // that FormShow opens (the Exam.ini error): address events, timer ticks and close requests
  // wait until the window is up. A close request then goes first, and the ticks it would
  // overtake are dropped; otherwise the ticks that came due follow, Timer1's among them.
  AddressEventQueue::Hold events = Chromium1->HoldAddressEvents();
  TTimer::TickHold ticks;
  TApplication::CloseHold closes(this);
  FormShow(this);
  show();
  if (closes.Requested()) ticks.Drop();
}

void TForm1::FormShow(QObject*) {
  SetWindowState(wsMaximized);
  SetBorderStyle(bsNone);

  Panel_Top->SetAlign(alTop);
  Panel_Top->SetColor(kWhite);
  Panel_Top->SetBevelColor(kSilver);
  Panel_Top->SetHeight(60);

  Panel_Bottom->SetAlign(alBottom);
  Panel_Bottom->SetColor(kWhite);
  Panel_Bottom->SetBevelColor(kSilver);
  Panel_Bottom->SetHeight(40);

  Panel_Main->SetAlign(alClient);
  Panel_Main->SetColor(kWhite);
  Panel_Main->SetBevelColor(kWhite);

  const QString family = QStringLiteral("Microsoft YaHei");

  Label_Top->SetText(ExamName);
  Label_Top->SetFontSize(16);
  Label_Top->move(20, RoundHalfEven((Panel_Top->height() - Label_Top->height()) * 0.4));
  Label_Top->SetFontColor(QColor(0x50, 0x50, 0x50));
  Label_Top->SetFontFamily(family);

  Label_Left->SetText("提示：考试过程全程锁屏");
  Label_Left->SetFontSize(9);
  Label_Left->move(20, RoundHalfEven((Panel_Bottom->height() - Label_Left->height()) * 0.4));
  Label_Left->SetFontColor(QColor(0x80, 0x80, 0x80));
  Label_Left->SetFontFamily(family);

  Label_Right->SetText("Local：" + GetLocalIP());
  Label_Right->SetFontSize(9);
  Label_Right->move(Panel_Bottom->width() - Label_Right->width() - 30,
                    RoundHalfEven((Panel_Bottom->height() - Label_Right->height()) * 0.4));
  Label_Right->SetFontColor(QColor(0x80, 0x80, 0x80));
  Label_Right->SetFontFamily(family);

  SetAlignOf(CEFWindowParent1, alClient);

  Edit_Exit->resize(64, 28);
  Edit_Exit->move(Label_Left->x() + Label_Left->width() + 20,
                  RoundHalfEven((Panel_Bottom->height() - Edit_Exit->height()) * 0.5));
  Edit_Exit->setMaxLength(6);
  // Masked, with no menu (no copy, paste or undo from it) and no drag of its text.
  Edit_Exit->setEchoMode(QLineEdit::Password);
  Edit_Exit->setContextMenuPolicy(Qt::NoContextMenu);
  Edit_Exit->setDragEnabled(false);
  Edit_Exit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit_Exit));

  BitBtn_Exit->setGeometry(Edit_Exit->x() + Edit_Exit->width() + 10, Edit_Exit->y() - 1, 72, 28);
  BitBtn_Retry->setGeometry(BitBtn_Exit->x() + BitBtn_Exit->width() + 10, BitBtn_Exit->y(), 72, 28);
  BitBtn_Home->setGeometry(BitBtn_Retry->x() + BitBtn_Retry->width() + 10, BitBtn_Exit->y(), 72,
                           28);

  Edit_Exit->hide();
  BitBtn_Exit->hide();
  BitBtn_Retry->hide();
  BitBtn_Home->hide();

  Timer1->SetInterval(kBuildStartDelayMs);
  Timer1->SetEnabled(true);
  Timer2->SetInterval(1000);
  Timer2->SetEnabled(false);
  Timer3->SetInterval(20000);
  Timer3->SetEnabled(true);

  Chromium1->CreateBrowser(CEFWindowParent1, "");

  LoadConfig();
}

void TForm1::ShowBrowserOncePainted() {
  const std::uint64_t reveal = ++m_reveals;
  QPalette p = m_browserCover->palette();
  p.setColor(QPalette::Window, Panel_Main->palette().color(QPalette::Window));
  m_browserCover->setPalette(p);
  m_browserCover->setGeometry(CEFWindowParent1->geometry());
  m_browserCover->show();
  m_browserCover->raise();
  CEFWindowParent1->show();
  Chromium1->WhenPainted([this, reveal] {
    // The engine's compositor has the frame; the view draws it on its next paint.
    QTimer::singleShot(kBrowserFrameMs, this, [this, reveal] {
      if (reveal == m_reveals) m_browserCover->hide();
    });
  });
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Enter that no control took: a focused button clicks itself, and the entry's Enter clicks
  // the default button. An Enter from anywhere else (the page) does nothing here.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QWidget* focused = focusWidget();  // this window's, whether or not it is active
    QPushButton* target = qobject_cast<QPushButton*>(focused);
    if (target == nullptr && focused == Edit_Exit) target = BitBtn_Exit;
    if (target != nullptr && target->isVisible() && target->isEnabled()) {
      target->click();
      return;
    }
  }
  TForm::keyPressEvent(event);
}
