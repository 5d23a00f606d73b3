#pragma once
// The menus, toolbars, side bar, window list and status bar of a main window (TEmbedding): the
// fixed parts of its form, the Notebooks, Reports and configured menus generated from the
// configuration's component tree, the favourites of the side bar, the visibility rules of
// ShowFlags and the user's bar layout kept under the session's "\Toolbars" with its checksum.
//
// The window owns one TEmbeddingBars and answers what it needs through IEmbeddingBarsHost
// (opening notebooks, running reports, its notebook windows). Notebook windows are named by
// the window's serial identity numbers, never by their addresses.

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/bars/bar_images.h"
#include "shell/bars/bar_manager.h"
#include "shell/bars/global_search_edit.h"
#include "shell/bars/side_bar.h"
#include "shell/bars/status_panels.h"

namespace qv {

class TQvComponent;
class TQvConfiguration;
class TOvraEnvironment;

// ShowingFlags: the bits of ShowFlags.
namespace ShowingFlags {
inline constexpr std::uint32_t sfDesktop = 1;
inline constexpr std::uint32_t sfMenu = 2;
inline constexpr std::uint32_t sfToolbar = 4;
inline constexpr std::uint32_t sfSidebar = 8;
inline constexpr std::uint32_t sfStatus = 16;
inline constexpr std::uint32_t sfCloseButton = 32;
inline constexpr std::uint32_t sfToolsMenu = 64;
inline constexpr std::uint32_t sfNotebooksMenu = 128;
inline constexpr std::uint32_t sfReportsMenu = 256;
inline constexpr std::uint32_t sfFileBar = 512;
inline constexpr std::uint32_t sfEditBar = 1024;
inline constexpr std::uint32_t sfRecordsBar = 2048;
inline constexpr std::uint32_t sfNavigationBar = 4096;
inline constexpr std::uint32_t sfReportsBar = 8192;
inline constexpr std::uint32_t sfWindowBar = 16384;
inline constexpr std::uint32_t sfHelpBar = 32768;
inline constexpr std::uint32_t sfNotebookBar = 65536;
}  // namespace ShowingFlags
inline constexpr std::uint32_t kAllShowFlags = 0xFFFFFFFF;

// The component types the menus are generated from.
enum TMenuComponentType : std::int32_t {
  ctWorksheet = 3,
  ctMenu = 7,
  ctMenuItem = 8,
  ctManager = 11,
  ctReportScript = 13,
  ctReportForm = 15,
  ctDataEntry = 18,
};

// Custom data of the side bar's Favorites items.
inline constexpr const char* kFavoriteNotebook = "Fav";
inline constexpr const char* kFavoriteDataEntry = "FavDE";

// An open notebook (or global search result) window of the main window, as the bars see it.
struct TNotebookWindowInfo {
  int Identity = 0;               // the window's serial number
  std::int32_t WorksheetKey = 0;  // the component key of its notebook (0: a search result)
  std::string Caption;
  bool Visible = true;
  bool Minimized = false;
  bool Notebook = true;  // false: a global search result window
  std::string SmallImageName;
  std::string LargeImageName;
};

// What the bars need of their main window.
class IEmbeddingBarsHost {
public:
  virtual ~IEmbeddingBarsHost() = default;
  // The window's session (null before login).
  virtual TQvConfiguration* BarsSession() = 0;
  // The click of every command item: dispatches Tag + $47E7 to the window.
  virtual void DispatchCommand(TBarItem& sender) = 0;
  // Makes the checked database of the Databases category the session's main database.
  virtual void SelectCheckedDatabase() = 0;
  // Opens a notebook of the worksheet in normal mode; a data-entry notebook.
  virtual void OpenWorksheet(std::int32_t worksheet_key) = 0;
  virtual void CreateDataEntry(std::int32_t data_entry_key) = 0;
  // Builds the report form of the key and shows its dialog; runs the report script of the key.
  virtual void ShowReportForm(std::int32_t report_form_key) = 0;
  virtual void RunReportScript(std::int32_t report_script_key) = 0;
  // Executes the stored file of the key.
  virtual void ExecuteFile(std::int32_t file_key) = 0;
  // Runs a menu item's procedure (protected, label "menu item", event "Code").
  virtual void RunMenuScript(TBarItemScript& script) = 0;
  // Brings the main window to the front.
  virtual void BringToFront() = 0;
  // The open notebook windows and search result windows, in their order.
  virtual std::vector<TNotebookWindowInfo> NotebookWindows() = 0;
  // The identity of the session's active window when it is one of NotebookWindows (0: none).
  virtual int ActiveNotebookIdentity() = 0;
  // Restores (when minimised), brings to the front and activates the window.
  virtual void ActivateNotebookWindow(int identity) = 0;
  virtual void CloseNotebookWindow(int identity) = 0;
  // Whether the session works through a middle tier.
  virtual bool UsesMiddleTier() = 0;
  // Posts a numbered message with a number and a text to the window.
  virtual void PostWindowMessageText(std::uint32_t msg, std::intptr_t wparam, const std::string& text) = 0;
  // The captions of the File menu's Recent Items, oldest first, and the run of the chosen one.
  virtual std::vector<std::string> RecentItemCaptions() { return {}; }
  virtual void RecentItemClick(int /*index*/) {}
  // The Search box's Enter with the typed text.
  virtual void GlobalSearch(const std::string& /*text*/) {}
};

// Runs a menu item's procedure in the session's script environment, protected, with the label
// "menu item" and the event name "Code" (nothing without an environment or a procedure). The
// window's RunMenuScript calls it.
void ExecuteMenuItemScript(TQvConfiguration& session, TBarItemScript& script);

// The lines of Describe for the links of one bar or sub-menu, indented by `depth`.
void DescribeBarLinks(const TBarLinkOwner& owner, int depth, std::vector<std::string>& out);

// Answer of the question asked when the configured menus changed (tests install another).
using TMenuReloadQuestion = std::function<int(const std::string& text)>;

class TEmbeddingBars : public QObject {
  Q_OBJECT

public:
  // Builds the fixed parts of the form into `form` (menu bar, toolbars, side bar, status bar).
  TEmbeddingBars(QMainWindow* form, IEmbeddingBarsHost& host);
  ~TEmbeddingBars() override;

  TBarManager& BarManager() { return *manager_; }
  const TBarManager& BarManager() const { return *manager_; }
  TSideBar& SideBar() { return *side_bar_; }
  const TSideBar& SideBar() const { return *side_bar_; }
  // The dock that holds the side bar (shown and hidden with it).
  QWidget* SideBarDock() const { return side_bar_dock_.data(); }
  // The Search toolbar's edit.
  TGlobalSearchEdit* GlobalSearch() const { return global_search_.data(); }
  TStatusPanels& StatusBar() { return *status_; }
  TBarImages& Images() { return *images_; }
  // The fixed sub-menus and bars of the form by their names (WorksheetsMenu, FileToolbar ...).
  TBarSubMenu* FixedMenu(const std::string& name) const;
  TBar* FixedBar(const std::string& name) const;
  // The Window menu's list of open windows (filled when it opens).
  TBarSubMenu* WindowList() const { return window_list_; }

  // --- Generation
  std::string MakeUniqueName(const std::string& text) const;
  void WorksheetsMenuSetup(TQvComponent& application);
  void ReportsMenuSetup(TQvComponent& application);
  void CustomMenusSetup(TQvComponent& application);
  void ClearCategoryItems(const std::string& category);
  // The login completion's steps, in this order: BeginMenuBuild clears Notebooks, Reports and
  // Custom, marks the menus as being built and locks the bar manager's updates; the three
  // setups run; EndMenuBuild unlocks, clears the mark and applies the stored layout; then
  // SetupSidebar reads the side bar's state and applies ShowFlags.
  void BeginMenuBuild();
  void EndMenuBuild();
  void SetupSidebar();
  // All of them at once (null application: "Cannot find the application component!" shown and
  // reported, menus stay empty, false).
  bool BuildMenus(TQvComponent* application);
  // Frees every generated object, last first (scripts release their procedures), and the
  // Favorites items.
  void TearDown();
  const std::vector<QPointer<QObject>>& Generated() const { return generated_; }
  const std::vector<QListWidgetItem*>& Favorites() const { return favorites_; }
  bool BuildingMenus() const { return building_menus_; }

  // --- Checksum and stored layout
  std::uint32_t ComputeMenuChecksum();
  std::uint32_t MenuChecksum() const { return menu_checksum_; }
  // The registry key of the layout: the session's RegKey + "\Toolbars".
  std::string ToolbarsKey() const;
  // Applies the stored layout (checksum compared, question asked when it changed) and the
  // side bar's state.
  void ApplyStoredLayout();
  // The customising dialog closed: saves the layout and "MenuCRC" unless menus are being built.
  void SaveLayout();
  // A bar was reset: saves the layout, then deletes the whole "\Toolbars" tree.
  void BarAfterReset();
  // Opens the customising dialog (refused while it is open); false when refused.
  bool CustomizeBars(bool modal = true);
  void SetReloadQuestion(TMenuReloadQuestion question) { question_ = std::move(question); }

  // --- Reloading (the window calls them; the session parts of the reload are the window's).
  // `application` may be null (reported as at login). `before_setups` runs after the teardown
  // and before the setups (the configuration reload's own steps).
  void ReloadMenus(TQvComponent* application, const std::function<void()>& before_setups = {});
  // The configuration reload's bar part: ReloadMenus with the window's steps before the setups,
  // then `after_layout` (the session's steps after the layout), then the side-bar images.
  void ReloadConfiguration(TQvComponent* application, const std::function<void()>& before_setups,
                           const std::function<void()>& after_layout);

  // Shows or hides the form's Cascade, Tile and Arrange items (a desktop frame has them).
  void ShowDesktopItems(bool desktop);
  void EnableExitItem(bool enabled);
  // The bar manager's close button, shown while notebook windows are open and sfCloseButton is
  // set.
  void ShowCloseButton(bool visible);
  // The caption of the checked item of the "Databases" category; empty when none is checked.
  std::string GetCheckedDatabaseName() const;

  // --- ShowFlags
  std::uint32_t ShowFlags() const { return show_flags_; }
  void SetShowFlags(std::uint32_t flags);
  void ApplyShowFlags();
  bool SidebarWanted() const { return sidebar_wanted_; }
  void LoadSidebarState();
  void SaveSidebarState();
  void SidebarStateClick();

  // --- Images
  // The large and the small image index of the names (cached; the active variant carries the
  // check overlay).
  std::pair<int, int> GetImageIndexes(const std::string& small_name, const std::string& large_name, bool active);
  void RefreshSidebarImages();
  // Adds an Active Notebooks item for an opened window; removes it when the window goes.
  QListWidgetItem* AddActiveNotebookItem(const TNotebookWindowInfo& window);
  void RemoveActiveNotebookItem(int identity);
  // Set while the window is being destroyed (side-bar images are not refreshed then).
  void SetDestroying(bool value) { destroying_ = value; }

  // --- Side bar events
  void SideBarClick(QListWidgetItem* item, int window_number);
  void SideBarItemClick(QListWidgetItem* item);
  void SideBarDoubleClick(QListWidgetItem* item);
  // Fills the item pop-up for the current item.
  void SideBarPopup();
  void CloseClick();
  void OpenNewClick();
  QMenu* SideBarPopupMenu() const;

  // --- Databases menu items (the menu itself is built by the command routing)
  void DatabaseItemClick(TBarItem& item);
  void CheckDatabaseItem(const std::string& database_name);

  // --- Description (the program's state report and the tests read it): one line per bar
  // ("bar Name 'Caption'", "(hidden)" when hidden), under it one line per link indented by its
  // depth ("Name 'Caption' Tag", "| " in front of a group mark, "(hidden)" for an item never
  // shown, "(off)" for a disabled one, "(user hidden)" for a link the user hid, "[x]" or "[ ]"
  // for a check button), sub-menus with their links below them; then per side-bar group
  // "side bar Caption" and its items ("Caption CustomData Tag").
  std::vector<std::string> Describe() const;

  // --- Status bar and find mode
  // FindModeColor of the system component is BGR; the panel colour is made from it.
  void SetFindModeColor(std::int32_t bgr);

signals:
  // The window list chose a window.
  void WindowListChosen(int identity);

private:
  void RunSetups(TQvComponent* application);
  void BuildFixedParts();
  TBarSubMenu* MakeManagerMenu(const std::string& prefix, const std::string& caption, int category,
                               const std::string& hint_kind, int help_context, bool expert, TBarSubMenu* parent,
                               bool begin_group, bool recently_used);
  // A generated button for a configured component: its caption, the hint "Start up a new
  // <caption>.", its help context and key (the Tag); a click selects the checked database and
  // runs `open` with the key.
  TBarItem* MakeComponentButton(const std::string& name_text, int category, TQvComponent& component,
                                std::function<void(std::int32_t key)> open);
  void Track(QObject* object);
  // Whether the object was made from the configuration (else it is a part of the form).
  bool IsGenerated(const QObject* object) const;
  void FillWindowList(TBarSubMenu& list);
  void FillRecentItems(TBarSubMenu& list);
  void ClickFavorite(QListWidgetItem* item, int window_number);

  QMainWindow* form_;
  IEmbeddingBarsHost& host_;
  std::unique_ptr<TBarManager> manager_;
  std::unique_ptr<TBarImages> images_;
  // The widgets the bars put into the form (removed with the bars while the form lives).
  QPointer<TSideBar> side_bar_;
  QPointer<QWidget> side_bar_dock_;
  QPointer<TGlobalSearchEdit> global_search_;
  QPointer<TStatusPanels> status_;
  TBarSubMenu* window_list_ = nullptr;
  std::vector<QPointer<QObject>> generated_;
  std::vector<QListWidgetItem*> favorites_;
  std::uint32_t show_flags_ = kAllShowFlags;
  // The bars a show flag hid while they were showing (upper-case names): they show again when
  // their flag comes back.
  std::set<std::string> hidden_by_flags_;
  bool sidebar_wanted_ = true;
  bool building_menus_ = false;
  bool destroying_ = false;
  std::uint32_t menu_checksum_ = 0;
  TMenuReloadQuestion question_;
};

}  // namespace qv
