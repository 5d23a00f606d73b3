#pragma once
// The bars of a main window (shell/bars/embedding_bars.h) over its TEmbedding: what the bars
// ask of a window answered by the window and its services, and the window's menu, toolbar and
// side-bar steps (main_window_steps.h), which the command steps pass on to it. The steps that
// are not the bars' do nothing here. Its own messages: $441C (reload the configuration) and
// $49E0 (command 505, the toolbar customising).
//
// Notebook windows reach the bars under serial identity numbers given here in the order the
// windows arrive, never under their addresses.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/bars/embedding_bars.h"
#include "shell/main_window/main_window_steps.h"
#include "shell/main_window/saved_reports_window.h"

namespace qv {

class TEmbedding;
class TQvComponent;

class TMainWindowBars : public TNoMainWindowSteps, public IEmbeddingBarsHost {
public:
  explicit TMainWindowBars(TEmbedding& window);
  ~TMainWindowBars() override;

  // Null before FormCreated.
  TEmbeddingBars* Bars() { return bars_.get(); }
  // The window's saved-report lists (the Reports menu's "Saved Reports"); null before FormCreated.
  TSavedReports* SavedReports() { return saved_reports_ ? &saved_reports_->Reports() : nullptr; }

  // --- The window's menu, toolbar and side-bar steps
  // Builds the fixed menus, toolbars, side bar and status bar into the window's form.
  void FormCreated() override;
  void ShowDesktopItems(bool desktop) override;
  void EnableExitItem(bool enabled) override;
  void ClearConfiguredMenus() override;
  void BuildNotebooksMenu(TQvComponent& application) override;
  void BuildReportsMenu() override;
  void BuildCustomMenus() override;
  void SetupSidebar() override;
  void ApplyShowFlags() override;
  void AddNotebookItem(QWidget* form) override;
  void RemoveNotebookItem(QWidget* form) override;
  void RefreshSidebarImages() override;
  void ShowCloseButton(bool visible) override;
  void DropActiveMenuState() override;
  void TearDown() override;
  bool HandleMessage(TMessage& message) override;
  // The bars' part of the menus rebuilt from the configuration.
  void ReloadMenus() override;
  // The reload of message $441C: the configuration written and read again around the menus.
  void ReloadConfiguration();

  // The serial identity of a window-list form (a new one for a form not seen before); 0 for null.
  int IdentityOf(QWidget* form);
  // The form of an identity; null when it is gone or unknown.
  QWidget* FormOf(int identity) const;

  // --- IEmbeddingBarsHost
  TQvConfiguration* BarsSession() override;
  void DispatchCommand(TBarItem& sender) override;
  void SelectCheckedDatabase() override;
  void OpenWorksheet(std::int32_t worksheet_key) override;
  void CreateDataEntry(std::int32_t data_entry_key) override;
  void ShowReportForm(std::int32_t report_form_key) override;
  void RunReportScript(std::int32_t report_script_key) override;
  void ExecuteFile(std::int32_t file_key) override;
  void RunMenuScript(TBarItemScript& script) override;
  void BringToFront() override;
  std::vector<TNotebookWindowInfo> NotebookWindows() override;
  int ActiveNotebookIdentity() override;
  void ActivateNotebookWindow(int identity) override;
  void CloseNotebookWindow(int identity) override;
  bool UsesMiddleTier() override;
  void PostWindowMessageText(std::uint32_t msg, std::intptr_t wparam, const std::string& text) override;
  std::vector<std::string> RecentItemCaptions() override;
  void RecentItemClick(int index) override;
  void GlobalSearch(const std::string& text) override;

private:
  // Hooks the saved-report lists onto the Reports menu's list sub-menus, which every menu build
  // makes anew.
  void ConnectSavedReports();

  TEmbedding& window_;
  // Before the bars: the list sub-menus' pop-up handlers refer to it and go with the bars first.
  std::unique_ptr<TMainWindowSavedReports> saved_reports_;
  std::unique_ptr<TEmbeddingBars> bars_;
  // The application component of the menus being built (between the notebooks and the custom
  // menus' steps).
  TQvComponent* application_ = nullptr;
  std::vector<std::pair<QPointer<QWidget>, int>> identities_;
  int next_identity_ = 1;
};

// The bars' steps of a new window, for InstallMainWindowCommandSteps.
std::unique_ptr<IMainWindowSteps> MakeMainWindowBars(TEmbedding& window);

}  // namespace qv
