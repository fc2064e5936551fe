// TChromium on Qt WebEngine; the page's own policies are ExamPage's.
#include "browser/TChromium.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "browser/ExamPage.h"
#include "browser/TCEFWindowParent.h"

namespace {

QPointer<QWebEngineProfile> g_profile;

}  // namespace

void TChromium::SetEngineProfile(QWebEngineProfile* profile) { g_profile = profile; }
QWebEngineProfile* TChromium::EngineProfile() { return g_profile.data(); }

TChromium::TChromium(QObject* owner) : QObject(owner), m_events(this) {
  m_events.OnEvent = [this](const std::string& address) {
    if (OnAddressChange) OnAddressChange(this, address);
  };
}

TChromium::~TChromium() { CloseBrowser(); }

bool TChromium::CreateBrowser(TCEFWindowParent* host, const std::string&) {
  try {
    if (m_view != nullptr || g_profile.isNull() || host == nullptr) return false;
    auto* view = new QWebEngineView(host);
    auto* page = new ExamPage(g_profile.data(), view);
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    connect(view, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
      ReportAddressChange(url.toString(QUrl::FullyEncoded).toStdString());
    });
    m_view = view;
    host->SetBrowserView(view);
    view->setUrl(QUrl(QStringLiteral("about:blank")));
    return true;
  } catch (...) {
    return false;
  }
}

void TChromium::NavigateTo(const std::string& address) {
  if (!BrowserExists()) return;
  m_view->setUrl(QUrl(QString::fromStdString(address), QUrl::TolerantMode));
}

void TChromium::ReloadPage() {
  if (!BrowserExists()) return;
  m_view->page()->triggerAction(QWebEnginePage::Reload);
}

std::string TChromium::CurrentAddress() const {
  if (!BrowserExists()) return {};
  return m_view->url().toString(QUrl::FullyEncoded).toStdString();
}

void TChromium::ReportAddressChange(std::string address) { m_events.Post(std::move(address)); }

void TChromium::CloseBrowser() {
  if (m_closing) return;
  m_closing = true;
  if (m_view != nullptr) {
    m_view->stop();
  }
}
