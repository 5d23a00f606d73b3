#pragma once
// TMainWindowCommandSteps: the main window's steps of command routing, menu state, status texts,
// databases menu, input watch, inactivity timers and session poll. The steps of the menus,
// toolbars and side bar are another object's, which it is given and passes those steps to.

#include <QPointer>
#include <functional>
#include <memory>

#include "shell/main_window/inactivity_timers.h"
#include "shell/main_window/input_filter.h"
#include "shell/main_window/main_window_commands.h"
#include "shell/main_window/main_window_steps.h"

namespace qv {

class TEmbedding;
class TEmbeddingBars;
class TBarSubMenu;

class TMainWindowCommandSteps : public IMainWindowSteps,
                                private IMainWindowCommandHost,
                                private IInactivityTimersHost,
                                private IInputWindowHost {
public:
  // `bars` takes the menu, toolbar and side-bar steps (null: they do nothing).
  TMainWindowCommandSteps(TEmbedding& window, std::unique_ptr<IMainWindowSteps> bars);
  ~TMainWindowCommandSteps() override;

  TMainWindowCommands& Commands() { return commands_; }
  TInactivityTimers& Timers() { return timers_; }
  IMainWindowSteps& Bars() { return *bars_; }
  // The window's menus and toolbars when its bars are the program's (null otherwise).
  TEmbeddingBars* EmbeddingBars();
  // The Stop Finding item was pressed: StopRequested answers true until the next retrieval
  // starts.
  void RequestStop() { stop_requested_ = true; }

  // --- The bars' steps, passed on
  // Builds the bars; the status bar the bars made shows the status texts from then on.
  void FormCreated() override;
  void ShowDesktopItems(bool desktop) override { bars_->ShowDesktopItems(desktop); }
  void EnableExitItem(bool enabled) override { bars_->EnableExitItem(enabled); }
  void RememberFixedItems() override { bars_->RememberFixedItems(); }
  void ClearConfiguredMenus() override { bars_->ClearConfiguredMenus(); }
  void BuildNotebooksMenu(TQvComponent& application) override { bars_->BuildNotebooksMenu(application); }
  void BuildReportsMenu() override { bars_->BuildReportsMenu(); }
  void BuildCustomMenus() override { bars_->BuildCustomMenus(); }
  void SetupSidebar() override { bars_->SetupSidebar(); }
  void ApplyShowFlags() override { bars_->ApplyShowFlags(); }
  void AddNotebookItem(QWidget* form) override { bars_->AddNotebookItem(form); }
  void RemoveNotebookItem(QWidget* form) override { bars_->RemoveNotebookItem(form); }
  void RefreshSidebarImages() override { bars_->RefreshSidebarImages(); }
  void ShowCloseButton(bool visible) override { bars_->ShowCloseButton(visible); }
  void DropActiveMenuState() override { bars_->DropActiveMenuState(); }
  void TearDown() override { bars_->TearDown(); }

  // --- Its own
  void RebuildDatabasesMenu() override { commands_.RebuildDatabasesMenu(); }
  void CreateInactivityTimers() override { timers_.CreateInactivityTimers(); }
  void StartInactivityTimers() override { timers_.StartInactivityTimers(); }
  void StopInactivityTimers() override { timers_.StopInactivityTimers(); }
  void PostSessionPoll() override;
  void RunPendingMenuUpdate() override;
  void PostUpdateMenus() override { commands_.PostUpdateMenus(); }
  // The session poll, then the command routing, then the bars' own messages.
  bool HandleMessage(TMessage& message) override;
  std::string CheckedDatabaseName() const override { return commands_.GetCheckedDatabaseName(); }
  bool StopRequested() const override { return stop_requested_; }
  bool DesignMode() const override { return commands_.InDesignMode(); }
  void ReloadMenus() override { bars_->ReloadMenus(); }
  bool DeliverTextMessage(QEvent* event) override { return commands_.DeliverTextMessage(event); }
  void SetStatusHint(const std::string& text) override { commands_.SetStatusHint(text); }
  void SelectCheckedDatabase() override;

private:
  // IMainWindowCommandHost
  TQvConfiguration* Session() const override;
  QWidget* Widget() override;
  IModalMainWindow* ModalWindow() override;
  bool Destroying() const override;
  bool DesktopMode() const override;
  bool CanCloseApplication() const override;
  bool ReportingAvailable() const override;
  void RefreshWindowCaptions() override;
  void RefreshNotebookReportsLink(IRoutedForm* notebook) override;
  void RunScriptFile(const std::string& file) override;
  void OcfScript(std::uint32_t msg) override;
  void HelpCommand(int command) override;
  // IInactivityTimersHost
  bool HasSystemComponent() const override;
  int IdleTimeoutShutdown() const override;
  int IdleTimeoutLogin() const override;
  int PollInterval() const override;
  bool AnyNotebookDirty() const override;
  void DisconnectDefaultSession() override;
  IIdleDialogSession& DialogSession() override;
  // IInputWindowHost
  bool HasScriptEnvironment() const override;
  bool RunKeyPressCode(int virtual_key, int key_data, int shift_state) override;

  TEmbedding& window_;
  std::unique_ptr<IMainWindowSteps> bars_;
  TMainWindowCommands commands_;
  TInactivityTimers timers_;
  TMainWindowInput input_;
  bool stop_requested_ = false;
  // The notebook Reports submenu linked into the Reports menu now.
  QPointer<TBarSubMenu> linked_reports_;
};

// Whether reports can be made for a session (installed by the saved reports; none: they cannot).
using TReportingAvailable = std::function<bool(TQvConfiguration& session)>;
TReportingAvailable SetReportingAvailable(TReportingAvailable check);

// Makes every new main window's steps a TMainWindowCommandSteps over the steps `bars` makes
// (empty: none), installs the input watch and connects the log-off dialog's log-on to the
// system shut-down check.
void InstallMainWindowCommandSteps(TMainWindowStepsFactory bars);

}  // namespace qv
