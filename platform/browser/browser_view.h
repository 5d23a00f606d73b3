#pragma once
// The embedded web browser a page-showing grid uses: the operations it calls and the events it
// hears. The program installs a maker for the real engine; until one is installed no browser
// can be made and the page area stays empty. GUI thread only.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace qv {

class IBrowserView {
public:
  virtual ~IBrowserView() = default;
  // The widget that shows the page (owned by the view's parent).
  virtual QWidget* Widget() = 0;
  // Starts loading `address`; throws std::runtime_error when it cannot.
  virtual void Navigate(const QString& address) = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void Stop() = 0;
  virtual void Refresh() = 0;
  // The home page is "about:blank"; searching has no page of its own and does nothing.
  virtual void GoHome() = 0;
  virtual void GoSearch() = 0;
  virtual void Print() = 0;
  // The address shown; throws std::runtime_error when it cannot be read.
  virtual QString LocationUrl() = 0;

  std::function<void()> OnDownloadBegin;
  std::function<void()> OnDownloadComplete;
  std::function<void(int progress, int maximum)> OnProgressChange;
  std::function<void(const QString& text)> OnStatusTextChange;
  std::function<void()> OnNavigateComplete;
};

using TBrowserMaker = std::function<std::unique_ptr<IBrowserView>(QWidget* parent)>;
// Installs the maker (empty: none) and answers the one before.
TBrowserMaker SetBrowserMaker(TBrowserMaker maker);
// A new browser on `parent`; null when no maker is installed.
std::unique_ptr<IBrowserView> MakeBrowserView(QWidget* parent);

// Whether a browser may open `address`: http, https and "about:blank" always, file addresses
// only when the user chose the file (`chosen_file`). Any other scheme is refused.
bool IsBrowsableAddress(const QString& address, bool chosen_file);

}  // namespace qv
