#pragma once
// The page area of the web grid: a browser toolbar (open file, home, search, refresh, stop,
// print, back, forward, the display toggle, save URL, the address box and the link count), the
// browser, and a status line with a progress bar. Only its footer panel is shown, re-parented
// into the grid's detail area. GUI thread only.

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/browser/browser_view.h"

namespace qv {

inline constexpr const char* kCouldNotLoadUrl = "ERROR:  Could not load URL!";
inline constexpr const char* kCouldNotGetUrl = "ERROR:  Could not get URL!";

class TWebForm : public QWidget {
public:
  explicit TWebForm(QWidget* owner);
  ~TWebForm() override;

  // Puts the footer panel on `host` (filling it) and brings the browser back.
  void SetHostControl(QWidget* host);
  // The footer panel on the host; the browser is made when needed, and navigates to the
  // address box's text when it holds one.
  void EmbedPanels();
  // URL-decodes `address` and loads it; an address the browser may not open, or a failure,
  // shows kCouldNotLoadUrl and the browser stays where it was. File addresses only when
  // `chosen_file` (the Open File dialog).
  void Navigate(const std::string& address, bool chosen_file = false);
  void SetToggleHandler(std::function<void()> handler);
  void SetPanelVisible(bool on);
  // The list and the text emptied, the link count "0".
  void ClearUrlList();
  // An empty address is skipped; `select` also makes it the address box's text.
  void AddUrl(const std::string& address, bool select);
  // The browser, made on first use (null when the program has no browser engine).
  IBrowserView* GetBrowser();
  void FreeBrowser();
  // Runs the Open File dialog; a chosen file is navigated to.
  void OpenFileClick();
  void ToolbarPanelResize();

  // Receives the address box's text when Save URL is pressed.
  std::function<void(const std::string& address)> OnSaveURL;
  // Replaceable for tests: answers the chosen file name or empty.
  std::function<QString()> ChooseFile;

  QFrame* WebFooterPanel = nullptr;
  QFrame* ToolbarPanel = nullptr;
  QToolButton *OpenFile = nullptr, *GoHome = nullptr, *GoSearch = nullptr, *RefreshPage = nullptr, *Stop = nullptr,
              *Print = nullptr, *GoBackward = nullptr, *GoForward = nullptr, *Toggle = nullptr, *Bookmark = nullptr;
  QComboBox* URLEdit = nullptr;
  QLabel* LinkCount = nullptr;
  QFrame* ExplorerPanel = nullptr;
  QLabel* StatusBar = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

  static const char* OpenFileFilter();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BrowserCall(const std::function<void(IBrowserView&)>& call, bool report);
  void NavigateComplete();

  QWidget* host_ = nullptr;
  // The footer panel lives on the host, which may be destroyed first.
  QPointer<QFrame> footer_;
  std::unique_ptr<IBrowserView> browser_;
  std::function<void()> toggle_;
};

}  // namespace qv
