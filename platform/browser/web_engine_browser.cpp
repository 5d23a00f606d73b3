/*
 * Shows pages in a Qt WebEngine view and passes the engine's signals on to the IBrowserView
 * callbacks. An address is judged by IsBrowsableAddress in Navigate before loading, and again in
 * the page's acceptNavigationRequest, which also sees navigations the page starts. The two share
 * ChosenFile, which Navigate sets and the page compares against. The browsers share a single
 * profile.
 */
#include "platform/browser/web_engine_browser.h"

#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <stdexcept>

namespace qv {

namespace {

// One profile for the process: nothing kept on disk, nothing a page could use to reach further.
QWebEngineProfile* BrowserProfile() {
  static QWebEngineProfile* profile = [] {
    // The application object owns the profile, so it must exist before the first browser is made.
    // The settings below are the defaults of each page made on this profile.
    auto* made = new QWebEngineProfile(QCoreApplication::instance());  // off the record
    QWebEngineSettings* settings = made->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    return made;
  }();
  return profile;
}

// A page that opens no windows and goes only where the browser may.
class TGuardedPage : public QWebEnginePage {
public:
  explicit TGuardedPage(QObject* parent) : QWebEnginePage(BrowserProfile(), parent) {}
  // The file address the user chose last; the only file address this page may open.
  QUrl ChosenFile;

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    const bool chosen = url.isLocalFile() && url == ChosenFile;
    return IsBrowsableAddress(url.toString(), chosen);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

class TWebEngineBrowser : public IBrowserView {
public:
  explicit TWebEngineBrowser(QWidget* parent) : view_(new QWebEngineView(parent)) {
    page_ = new TGuardedPage(view_);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    QObject::connect(view_, &QWebEngineView::loadStarted, view_, [this] {
      if (OnDownloadBegin) OnDownloadBegin();
    });
    QObject::connect(view_, &QWebEngineView::loadProgress, view_, [this](int progress) {
      if (OnProgressChange) OnProgressChange(progress, 100);
    });
    QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool) {
      // The success flag is ignored, so a failed load reports completion as well. Listeners hear
      // the end of the download before the end of the navigation.
      if (OnDownloadComplete) OnDownloadComplete();
      if (OnNavigateComplete) OnNavigateComplete();
    });
    QObject::connect(page_, &QWebEnginePage::linkHovered, view_, [this](const QString& url) {
      if (OnStatusTextChange) OnStatusTextChange(url);
    });
  }

  QWidget* Widget() override { return view_; }
  void Navigate(const QString& address) override {
    // Parsed as the address check parses it; the form checks the address before it comes here.
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    // A file address that arrives here counts as the user's choice, so a caller must pass one only
    // when the user picked that file.
    if (!url.isValid() || !IsBrowsableAddress(address, url.isLocalFile())) throw std::runtime_error("refused address");
    // Set before load, because the page's own check would otherwise refuse the file. A later web
    // address leaves it in place, so going back to the file still passes.
    if (url.isLocalFile()) page_->ChosenFile = url;
    view_->load(url);
  }
  void GoBack() override { view_->back(); }
  void GoForward() override { view_->forward(); }
  void Stop() override { view_->stop(); }
  void Refresh() override { view_->reload(); }
  void GoHome() override { Navigate(QStringLiteral("about:blank")); }
  void GoSearch() override {}
  void Print() override {
    auto* printer = new QPrinter();
    QPrintDialog dialog(printer, view_);
    if (dialog.exec() != QDialog::Accepted) {
      delete printer;
      return;
    }
    // Printing runs on after print returns, so the printer must live until printFinished. The
    // connection serves one signal only; if it stayed, the next print would delete this printer a
    // second time.
    QObject::connect(
        view_, &QWebEngineView::printFinished, view_, [printer](bool) { delete printer; }, Qt::SingleShotConnection);
    view_->print(printer);
  }
  QString LocationUrl() override { return view_->url().toString(); }

private:
  QWebEngineView* view_;
  TGuardedPage* page_;
};

}  // namespace

std::unique_ptr<IBrowserView> MakeWebEngineBrowser(QWidget* parent) {
  return std::make_unique<TWebEngineBrowser>(parent);
}

void InstallWebEngineBrowser() { SetBrowserMaker(MakeWebEngineBrowser); }

}  // namespace qv
