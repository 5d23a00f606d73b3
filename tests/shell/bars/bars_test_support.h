#pragma once
// Fixtures of the bar tests: a main window host that records what the bars ask of it, small
// component trees built by hand, and a text dump of the bars (the tree of menus with their
// group marks, the toolbars and the side bar) that the tests compare.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenuBar>
#include <memory>
#include <string>
#include <vector>

#include "config/component_classes.h"
#include "config/qv_component.h"
#include "config/qv_configuration.h"
#include "foundation/modal_message.h"
#include "shell/bars/embedding_bars.h"
#include "tests/support/gui_application.h"

namespace qv::testing_support {

// The main window as the bars see it: every request is recorded as a line.
class TRecordingBarsHost : public IEmbeddingBarsHost {
public:
  TQvConfiguration* session = nullptr;
  bool middle_tier = false;
  std::vector<TNotebookWindowInfo> windows;
  int active = 0;
  std::vector<std::string> calls;

  TQvConfiguration* BarsSession() override { return session; }
  void DispatchCommand(TBarItem& sender) override { calls.push_back("command " + std::to_string(sender.Tag())); }
  void SelectCheckedDatabase() override { calls.push_back("select database"); }
  void OpenWorksheet(std::int32_t key) override { calls.push_back("open " + std::to_string(key)); }
  void CreateDataEntry(std::int32_t key) override { calls.push_back("data entry " + std::to_string(key)); }
  void ShowReportForm(std::int32_t key) override { calls.push_back("report form " + std::to_string(key)); }
  void RunReportScript(std::int32_t key) override { calls.push_back("report script " + std::to_string(key)); }
  void ExecuteFile(std::int32_t key) override { calls.push_back("file " + std::to_string(key)); }
  void RunMenuScript(TBarItemScript& script) override {
    calls.push_back("script " + std::to_string(script.ComponentKey));
  }
  void BringToFront() override { calls.push_back("front"); }
  std::vector<TNotebookWindowInfo> NotebookWindows() override { return windows; }
  int ActiveNotebookIdentity() override { return active; }
  void ActivateNotebookWindow(int identity) override { calls.push_back("activate " + std::to_string(identity)); }
  void CloseNotebookWindow(int identity) override { calls.push_back("close " + std::to_string(identity)); }
  bool UsesMiddleTier() override { return middle_tier; }
  void PostWindowMessageText(std::uint32_t msg, std::intptr_t wparam, const std::string& text) override {
    calls.push_back("post " + std::to_string(msg) + " " + std::to_string(wparam) + " " + text);
  }
};

// A component of class T with key, type, caption and sort order, filed under `parent`.
template <class T>
T& AddChild(TQvComponent& parent, std::int32_t key, std::int32_t type, const std::string& caption, int sort_order,
            const std::string& name = {}) {
  auto child = std::make_unique<T>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = parent.Session();
  build.key = key;
  build.name = name.empty() ? "Component " + std::to_string(key) : name;
  build.type_key = type;
  build.key_list = &keys;
  child->CreateFromTemplate(build);
  child->SetText(caption);
  child->SetVisible(true);
  child->sortOrder_ = sort_order;
  T& result = *child;
  parent.AddChild(std::move(child));
  return result;
}

// An application component (no template) for the hand-built trees.
inline std::unique_ptr<TApplicationComponent> MakeApplication(TQvConfiguration* session = nullptr) {
  auto application = std::make_unique<TApplicationComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = session;
  build.key = 1;
  build.name = "Application";
  build.type_key = 12;
  build.key_list = &keys;
  application->CreateFromTemplate(build);
  return application;
}

inline void DumpLinks(const TBarLinkOwner& owner, int depth, std::vector<std::string>& out) {
  DescribeBarLinks(owner, depth, out);
}
inline std::vector<std::string> DumpBars(const TEmbeddingBars& bars) { return bars.Describe(); }

// The lines of `dump` from the one that starts with `first` up to the next bar or side-bar line.
inline std::vector<std::string> Section(const std::vector<std::string>& dump, const std::string& first) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : dump) {
    const bool header = line.rfind("bar ", 0) == 0 || line.rfind("side bar ", 0) == 0;
    if (header) in = line == first;
    if (in) out.push_back(line);
  }
  return out;
}

// A main window with its bars over a recording host; answers the reload question with
// `answer` and counts the questions.
class BarsTest : public ::testing::Test {
protected:
  void SetUp() override {
    GuiApplication();
    previous_ = SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                           messages_.push_back(text);
                                           return mrOk;
                                         },
                                         [this](const std::string& text) { messages_.push_back(text); }});
    form_ = std::make_unique<QMainWindow>();
    bars_ = std::make_unique<TEmbeddingBars>(form_.get(), host_);
    bars_->SetReloadQuestion([this](const std::string& text) {
      questions_.push_back(text);
      return answer_;
    });
  }
  void TearDown() override {
    bars_.reset();
    form_.reset();
    SetModalMessageHandlers(previous_);
  }

  TBarSubMenu* Menu(const std::string& name) { return dynamic_cast<TBarSubMenu*>(bars_->BarManager().FindItem(name)); }
  TBarItem* Item(const std::string& name) { return bars_->BarManager().FindItem(name); }
  TBar* Bar(const std::string& name) { return bars_->BarManager().FindBar(name); }
  // The captions and group marks of a sub-menu's links.
  std::vector<std::string> Links(const std::string& owner_name) {
    std::vector<std::string> out;
    TBarLinkOwner* owner = Menu(owner_name);
    if (!owner) owner = Bar(owner_name);
    if (!owner) return {"<no " + owner_name + ">"};
    DumpLinks(*owner, 0, out);
    return out;
  }

  TRecordingBarsHost host_;
  std::unique_ptr<QMainWindow> form_;
  std::unique_ptr<TEmbeddingBars> bars_;
  std::vector<std::string> messages_;
  std::vector<std::string> questions_;
  int answer_ = mrYes;

private:
  TModalMessageHandlers previous_;
};

}  // namespace qv::testing_support
