#pragma once
// Window steps that record every call in order ("BuildNotebooksMenu Quorvia Desk", "EnableExitItem
// 1", ...), for the main window's tests. The factory hands each new window the same log; a
// preparation runs when the window's form has been created (before its login).

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/qv_component.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_steps.h"

namespace qv::testing_support {

class TRecordingSteps : public IMainWindowSteps {
public:
  TRecordingSteps(TEmbedding& window, std::shared_ptr<std::vector<std::string>> log,
                  std::function<void(TEmbedding&)> prepare)
      : window_(window), log_(std::move(log)), prepare_(std::move(prepare)) {}

  void FormCreated() override {
    Log("FormCreated");
    if (prepare_) prepare_(window_);
  }
  void ShowDesktopItems(bool desktop) override { Log("ShowDesktopItems " + std::to_string(desktop)); }
  void EnableExitItem(bool enabled) override { Log("EnableExitItem " + std::to_string(enabled)); }
  void RememberFixedItems() override { Log("RememberFixedItems"); }
  void ClearConfiguredMenus() override { Log("ClearConfiguredMenus"); }
  void BuildNotebooksMenu(TQvComponent& application) override {
    Log("BuildNotebooksMenu " + application.ComponentName());
  }
  void BuildReportsMenu() override { Log("BuildReportsMenu"); }
  void BuildCustomMenus() override { Log("BuildCustomMenus"); }
  void SetupSidebar() override { Log("SetupSidebar"); }
  void RebuildDatabasesMenu() override { Log("RebuildDatabasesMenu"); }
  void CreateInactivityTimers() override { Log("CreateInactivityTimers"); }
  void StartInactivityTimers() override { Log("StartInactivityTimers"); }
  void StopInactivityTimers() override { Log("StopInactivityTimers"); }
  void PostSessionPoll() override { Log("PostSessionPoll"); }
  void RunPendingMenuUpdate() override { Log("RunPendingMenuUpdate"); }
  void PostUpdateMenus() override { Log("PostUpdateMenus"); }
  bool HandleMessage(TMessage& message) override {
    std::string entry = "HandleMessage " + std::to_string(message.msg);
    if (message.msg == kStatusMessage) entry += " " + *reinterpret_cast<const std::string*>(message.lparam);
    Log(entry);
    return true;
  }
  std::string CheckedDatabaseName() const override { return "checked"; }
  bool StopRequested() const override { return false; }
  void SetStatusHint(const std::string& text) override { Log("SetStatusHint " + text); }
  void SelectCheckedDatabase() override { Log("SelectCheckedDatabase"); }
  void AddNotebookItem(QWidget* form) override { Log("AddNotebookItem " + form->objectName().toStdString()); }
  void RemoveNotebookItem(QWidget* form) override { Log("RemoveNotebookItem " + form->objectName().toStdString()); }
  void RefreshSidebarImages() override { Log("RefreshSidebarImages"); }
  void ShowCloseButton(bool visible) override { Log("ShowCloseButton " + std::to_string(visible)); }
  void DropActiveMenuState() override {}
  void TearDown() override { Log("TearDown"); }

  // The message whose lparam the recording reads as a status text.
  static constexpr std::uint32_t kStatusMessage = 0x4406;

private:
  void Log(const std::string& entry) { log_->push_back(entry); }

  TEmbedding& window_;
  // Shared with the factory: a window may outlive the test's factory.
  std::shared_ptr<std::vector<std::string>> log_;
  std::function<void(TEmbedding&)> prepare_;
};

// Installs a factory of recording steps for the guard's lifetime.
class TRecordingStepsFactory {
public:
  explicit TRecordingStepsFactory(std::function<void(TEmbedding&)> prepare = {}) {
    before_ =
        SetMainWindowStepsFactory([shared = shared_, prepare](TEmbedding& window) -> std::unique_ptr<IMainWindowSteps> {
          return std::make_unique<TRecordingSteps>(window, shared, prepare);
        });
  }
  ~TRecordingStepsFactory() { SetMainWindowStepsFactory(std::move(before_)); }
  TRecordingStepsFactory(const TRecordingStepsFactory&) = delete;
  TRecordingStepsFactory& operator=(const TRecordingStepsFactory&) = delete;

  // The entries of `log` that are among `names` (the first word of an entry), in order.
  std::vector<std::string> Only(const std::vector<std::string>& names) const {
    std::vector<std::string> result;
    for (const std::string& entry : log) {
      const std::string word = entry.substr(0, entry.find(' '));
      for (const std::string& name : names)
        if (word == name) result.push_back(entry);
    }
    return result;
  }

private:
  std::shared_ptr<std::vector<std::string>> shared_ = std::make_shared<std::vector<std::string>>();

public:
  std::vector<std::string>& log = *shared_;

private:
  TMainWindowStepsFactory before_;
};

}  // namespace qv::testing_support
