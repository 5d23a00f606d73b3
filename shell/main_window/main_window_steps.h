#pragma once
// IMainWindowSteps: what the main window's life cycle asks of the parts built beside it: the
// menus, toolbars and side bar from the configuration, the databases menu, the command routing
// and menu state, the inactivity timers and the session poll. TEmbedding calls these at fixed
// points of its creation, login completion, first show, window list and tear-down; it holds no
// state of theirs.
//
// The steps of a window are made by the installed factory when the window is created; without
// one, a window gets steps that do nothing (no menus are built, no timers run, every message
// the window does not handle itself is left unhandled).

#include <functional>
#include <memory>
#include <string>

#include "platform/messages/messages.h"

class QEvent;
class QWidget;

namespace qv {

class TEmbedding;
class TQvComponent;

class IMainWindowSteps {
public:
  virtual ~IMainWindowSteps() = default;

  // --- Creation
  // The window's form has been created (controls, caption, size): builds the fixed menu and
  // toolbar items of the form.
  virtual void FormCreated() = 0;
  // The mode has changed: the window items Cascade, Tile Horizontally, Tile Vertically and
  // Arrange Icons are shown exactly when `desktop`.
  virtual void ShowDesktopItems(bool desktop) = 0;
  // Enables or disables the Exit item.
  virtual void EnableExitItem(bool enabled) = 0;

  // --- Login completion, in this order
  // Remembers the fixed side-bar groups and the item count of the window menu (what the
  // configured items are added after).
  virtual void RememberFixedItems() = 0;
  // Clears the menu categories "Notebooks", "Reports" and "Custom" and marks the menus as
  // being built.
  virtual void ClearConfiguredMenus() = 0;
  // Begins the bar manager's update and builds the notebooks menu from `application`.
  virtual void BuildNotebooksMenu(TQvComponent& application) = 0;
  // Builds the reports menu.
  virtual void BuildReportsMenu() = 0;
  // Builds the configured custom menus, ends the bar manager's update, marks the menus built
  // and loads the user's saved layout when the menu checksum matches the stored one.
  virtual void BuildCustomMenus() = 0;
  // Sets the side bar up under the session's registry key and applies ShowFlags.
  virtual void SetupSidebar() = 0;
  // Applies the window's ShowFlags to its bars and panels now (nothing before its bars exist).
  virtual void ApplyShowFlags() {}
  // Rebuilds the databases menu (the window's message $4404).
  virtual void RebuildDatabasesMenu() = 0;

  // --- First show
  // Creates and starts the three inactivity timers (once per window).
  virtual void CreateInactivityTimers() = 0;
  // Restarts the existing timers with the system component's current lengths.
  virtual void StartInactivityTimers() = 0;
  // Stops every inactivity timer (the window lets its session go).
  virtual void StopInactivityTimers() = 0;
  // Posts the session poll ($441D) to the window.
  virtual void PostSessionPoll() = 0;
  // Runs the menu update a PostUpdateMenus left pending; nothing when none is.
  virtual void RunPendingMenuUpdate() = 0;
  // Requests a deferred menu and toolbar update.
  virtual void PostUpdateMenus() = 0;

  // --- Messages
  // Handles a message the window does not handle itself (the command routing): true when it
  // was handled, false to leave it unhandled. A status message the connection layer sends
  // (ISessionWindow::SendStatusMessage) carries the address of its text, a const std::string,
  // in lparam.
  virtual bool HandleMessage(TMessage& message) = 0;
  // The caption of the checked item of the "Databases" category; empty when none is checked.
  virtual std::string CheckedDatabaseName() const = 0;
  // Whether the user asked the find in progress to stop.
  virtual bool StopRequested() const = 0;
  // Shows a text in the status bar.
  virtual void SetStatusHint(const std::string& text) = 0;
  // Selects the database checked in the databases menu (before a configured item acts).
  virtual void SelectCheckedDatabase() = 0;

  // --- Window list
  // A notebook window was added to the window list: gives it an item in the side bar's
  // "Active Notebooks" group.
  virtual void AddNotebookItem(QWidget* form) = 0;
  // Frees the side-bar item of a notebook window; nothing when it has none.
  virtual void RemoveNotebookItem(QWidget* form) = 0;
  // Refreshes the side-bar images (the active notebook's overlay).
  virtual void RefreshSidebarImages() = 0;
  // Shows or hides the bar manager's close button.
  virtual void ShowCloseButton(bool visible) = 0;

  // Whether the window is in design mode (a window in design mode keeps the process).
  virtual bool DesignMode() const { return false; }
  // Rebuilds the configured menus, toolbars and side bar from the configuration as it is now.
  virtual void ReloadMenus() {}
  // Delivers a posted message that carries a text (its handler needs more than the message's
  // two arguments); true when `event` was one.
  virtual bool DeliverTextMessage(QEvent* event) {
    (void)event;
    return false;
  }

  // --- Closing
  // The window is about to move or resize: drops the active menu state.
  virtual void DropActiveMenuState() = 0;
  // Frees the configured menu items, last first (an item that runs menu-item code releases its
  // procedure first). Runs at detach and again at destruction: the second run finds nothing.
  virtual void TearDown() = 0;
};

// The steps that do nothing, for a window without an installed factory.
class TNoMainWindowSteps : public IMainWindowSteps {
public:
  void FormCreated() override {}
  void ShowDesktopItems(bool) override {}
  void EnableExitItem(bool) override {}
  void RememberFixedItems() override {}
  void ClearConfiguredMenus() override {}
  void BuildNotebooksMenu(TQvComponent&) override {}
  void BuildReportsMenu() override {}
  void BuildCustomMenus() override {}
  void SetupSidebar() override {}
  void RebuildDatabasesMenu() override {}
  void CreateInactivityTimers() override {}
  void StartInactivityTimers() override {}
  void StopInactivityTimers() override {}
  void PostSessionPoll() override {}
  void RunPendingMenuUpdate() override {}
  void PostUpdateMenus() override {}
  bool HandleMessage(TMessage&) override { return false; }
  std::string CheckedDatabaseName() const override { return {}; }
  bool StopRequested() const override { return false; }
  void SetStatusHint(const std::string&) override {}
  void SelectCheckedDatabase() override {}
  void AddNotebookItem(QWidget*) override {}
  void RemoveNotebookItem(QWidget*) override {}
  void RefreshSidebarImages() override {}
  void ShowCloseButton(bool) override {}
  void DropActiveMenuState() override {}
  void TearDown() override {}
};

// Makes the steps of a new window; called once from the window's creation, before FormCreated.
using TMainWindowStepsFactory = std::function<std::unique_ptr<IMainWindowSteps>(TEmbedding& window)>;
// Installs `factory` (empty: windows get TNoMainWindowSteps); answers the one before.
TMainWindowStepsFactory SetMainWindowStepsFactory(TMainWindowStepsFactory factory);
// The steps for `window` from the installed factory, or TNoMainWindowSteps.
std::unique_ptr<IMainWindowSteps> MakeMainWindowSteps(TEmbedding& window);

}  // namespace qv
