#pragma once
// A browser that records what it was asked to do, for the web grid's tests; installed as the
// program's browser maker for the life of a TFakeBrowsers.

#include <QWidget>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/browser/browser_view.h"

namespace qv::testing_support {

class TFakeBrowser : public IBrowserView {
public:
  explicit TFakeBrowser(QWidget* parent) : widget_(new QWidget(parent)) {}
  QWidget* Widget() override { return widget_; }
  void Navigate(const QString& address) override {
    if (FailNavigate) throw std::runtime_error("navigation failed");
    Visited.push_back(address);
    Location = address;
    if (OnNavigateComplete) OnNavigateComplete();
  }
  void GoBack() override { Calls.push_back("back"); }
  void GoForward() override { Calls.push_back("forward"); }
  void Stop() override { throw std::runtime_error("cannot stop"); }
  void Refresh() override { Calls.push_back("refresh"); }
  void GoHome() override { Navigate(QStringLiteral("about:blank")); }
  void GoSearch() override {}
  void Print() override { Calls.push_back("print"); }
  QString LocationUrl() override {
    if (FailLocation) throw std::runtime_error("no location");
    return Location;
  }

  std::vector<QString> Visited;
  std::vector<const char*> Calls;
  QString Location;
  bool FailNavigate = false, FailLocation = false;

private:
  QWidget* widget_;
};

class TFakeBrowsers {
public:
  TFakeBrowsers() {
    previous_ = SetBrowserMaker([this](QWidget* parent) {
      auto browser = std::make_unique<TFakeBrowser>(parent);
      Made.push_back(browser.get());
      return browser;
    });
  }
  ~TFakeBrowsers() { SetBrowserMaker(std::move(previous_)); }
  TFakeBrowser* Last() const { return Made.empty() ? nullptr : Made.back(); }
  // Every browser made, also the freed ones: read only the last.
  std::vector<TFakeBrowser*> Made;

private:
  TBrowserMaker previous_;
};

}  // namespace qv::testing_support
