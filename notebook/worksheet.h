#pragma once
// TWorksheet: the window of one open notebook. It is built from one worksheet component (the
// header grid, the tabs and the notebook's scripts) in one of seven opening modes, owns the
// one section set that does almost all the work, and is docked into its session's main window
// or shown in its MDI area.
//
// Its life: opened by one of the Create functions (the rights check, the section set, placed,
// BeforeNotebookCode run, shown) -> open (in the session's notebook list; in the main window's
// window list and side bar while visible) -> closed (the close query, the binders' data
// released, hidden, the window's own reference to its automation object dropped) -> freed when
// the automation object's last reference goes (AfterNotebookCode once, the lists left, the
// wrappers cut loose). A script that still holds the automation object after that reaches a
// wrapper without object, which answers every call with an error.
//
// The add dialog (button bar, More, expansion to a binder) is built on the hooks below
// (DialogMode, HelpButton, HelpButtonValue, SetCloseQueryEnabled). GUI thread only.

#include <QAbstractButton>
#include <QPointer>
#include <QSize>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation/auto_object.h"
#include "config/component_classes.h"
#include "foundation/modal_message.h"
#include "notebook/base_form.h"
#include "platform/reflect/published.h"
#include "platform/rtl/exceptions.h"
#include "shell/bars/bar_manager.h"
#include "shell/main_window/main_window_services.h"

class QImage;

namespace qv {

class TDataEntryComponent;
class TDataGrid;
class TDataSectionSet;
class TQvConfiguration;

// The failures of a notebook window that the window names itself.
class EWorksheetException : public Exception {
public:
  using Exception::Exception;
};

// What a notebook allows, one bit each in this order.
enum class TDataOperations { oaFindAllowed = 0, oaUpdateAllowed, oaDeleteAllowed, oaAddAllowed };
using TDataOperationsSet = unsigned;
constexpr TDataOperationsSet DataOperationBit(TDataOperations operation) {
  return 1u << static_cast<unsigned>(operation);
}
// The same operations as the main window's menus number them.
unsigned MenuOperations(TDataOperationsSet operations);

// The message that runs a stored "Notebook Proc n" script (n in the low 16 bits of WParam,
// LParam its argument).
constexpr std::uint32_t kMsgNotebookProc = 0x4419;
// The messages a notebook window hands to its section set.
constexpr std::uint32_t kMsgFirstSectionSet = 0x4400;
constexpr std::uint32_t kMsgLastSectionSet = 0x4C34;

inline constexpr const char* kRightsRefused = "User's permissions do not allow this worksheet to open.";
inline constexpr const char* kNoDataEntryChildren =
    "First Component is not a Worksheet, Unable to start DataEntry Mode.";
inline constexpr const char* kCloseRefusedDesigning = "You may not close this notebook while in design mode.";
inline constexpr const char* kCloseRefusedFinding =
    "You may not close this notebook while in the process of finding records.";

// The starting mode a worksheet opens in for the user's rights: "FIND" (any case) stays with
// find allowed and becomes "ADD" with only add allowed; any other mode stays with add allowed
// and becomes "FIND" with only find allowed. Raises EWorksheetException kRightsRefused with
// neither right.
std::string CheckedStartingMode(const std::string& starting_mode, bool allow_find, bool allow_add);

// A database's name as a caption shows it: without a leading "qv96_" or "qv98_" (any case),
// or the whole name when nothing would remain.
std::string DatabaseDisplayName(const std::string& name);

// The window icon's image for a toolbar image: as high as the image, as wide or half as wide
// when the image is wider than one and a half times its height; its bottom-left colour is
// transparent.
QImage WorksheetIconImage(const QImage& toolbar_image);

// The script text message $4419 runs: the stored script "Notebook Proc n" (n the low 16 bits
// of WParam) loaded with LParam as its argument.
std::string NotebookProcCode(std::intptr_t wparam, std::intptr_t lparam);

// "Add New " and the caption before its first " Notebook" (the whole caption without one).
std::string AddNewCaption(const std::string& caption);

// The add dialog's width for the largest right edge of the header's editors: 30 more when that
// lies between 330 and 2147483617, else 360.
int AddDialogWidth(int largest_editor_edge);
// Its client height: 226 above the button bar with no TopSectionHeight (below 1), else that
// height above the bar, less 4.
int AddDialogClientHeight(int top_section_height, int bar_height);
// The window after More: maximised on a screen narrower than 641 or at most 480 pixels high,
// else a window lower than 350 pixels becomes 480 high (`height` unchanged otherwise).
struct TExpandedSize {
  bool maximised = false;
  int height = 0;
};
TExpandedSize ExpandedDialogSize(QSize screen, int height, bool open_binder);

// The name of the key table a notebook's reports read: "RptKeys_" and the login when that is a
// plain identifier and the name fits `limit`; else MakeIdentifier of that name, cut to `limit`.
std::string ReportKeysTableName(const std::string& login, int limit);
// A notebook report's title: the caption before its first " Notebook" (the whole caption
// without one), then " Report".
std::string NotebookReportTitle(const std::string& caption);

class TWorksheet : public TBaseForm, public TReflected, public ISessionChildWindow, public IReportKeyTables {
  QV_PUBLISHED(TWorksheet, TReflected)

public:
  // --- The opening modes. Each answers the open window (owned by its automation object) or
  // raises, leaving nothing behind; show mode 2 keeps the window hidden.
  static TWorksheet* CreateNormal(TQvConfiguration& configuration, std::int32_t worksheet_key, int show_mode);
  static TWorksheet* CreateFind(TQvConfiguration& configuration, std::int32_t worksheet_key, int show_mode);
  static TWorksheet* CreateForObject(TQvConfiguration& configuration, std::int32_t worksheet_key,
                                     std::int32_t object_key, std::int32_t object_kind, int show_mode);
  static TWorksheet* CreateForRelation(TQvConfiguration& configuration, std::int32_t worksheet_key,
                                       std::int32_t relation_key, int show_mode);
  static TWorksheet* CreateAddObject(TQvConfiguration& configuration, std::int32_t worksheet_key,
                                     const std::string& initial_name, int show_mode);
  static TWorksheet* CreateDataEntry(TQvConfiguration& configuration, std::int32_t data_entry_key, int show_mode);
  static TWorksheet* CreateDataEntryNamed(TQvConfiguration& configuration, std::int32_t data_entry_key,
                                          const std::string& object_name, int show_mode);
  ~TWorksheet() override;

  TWorksheetComponent* WorksheetComponent() const { return worksheet_.get(); }
  TDataSectionSet* SectionSet() const { return section_set_; }
  // The notebook's accessibility object lists its grids again, each bound to its grid (nothing
  // while the notebook has no object).
  void RebuildAccessibleTree();
  TQvAutoObject* AutomationObject() const { return automation_; }
  bool HasSelfReference() const { return static_cast<bool>(self_reference_); }
  // An automation client that takes over the notebook's life drops the window's own reference
  // to its automation object; RestoreSelfReference takes it again.
  void ReleaseSelfReference();
  void RestoreSelfReference();
  bool AfterNotebookDone() const { return after_notebook_done_; }
  // Runs AfterNotebookCode once (when the header grid exists).
  void RunAfterNotebookCode();

  // --- Published state.
  int ModalResult = mrNone;
  // True while there is no section set.
  bool GetFindMode() const;
  bool GetDetailMode() const;
  void SetDetailMode(bool on);
  // The active section's active grid, else its header grid; null without one.
  TDataGrid* GetActiveGrid() const;
  bool GetDirty() const;
  std::int32_t HeaderObjectKey() const;
  std::int32_t ComponentKey() const;
  TDataOperationsSet OperationsAllowed() const { return GetAllowedOperations(false); }
  int GetHelpButtonContext() const;
  void SetHelpButtonContext(int context);
  bool GetMultiRowTabs() const;
  void SetMultiRowTabs(bool on);
  bool GetRefocusOnActiveControl() const;
  void SetRefocusOnActiveControl(bool on);

  // The header's permissions; with `include_tabs` update, delete and add also from the header
  // grid's and every created tab grid's configuration. Empty without a worksheet component.
  TDataOperationsSet GetAllowedOperations(bool include_tabs) const;
  // The worksheet caption without '&', followed by " for " and a database's display name
  // while the session has a database open besides its main and configuration databases.
  std::string BuildCaption() const;
  // BuildCaption, and " - " with the header record's name; the main window's notebook title
  // follows.
  void RefreshCaption();
  // The section set drops the windows of tab pages it does not show.
  void DestroyUnusedTabs();

  // --- The Reports submenu (worksheet_reports.cpp): the worksheet's visible report scripts,
  // then its report forms; made in the main window's bar manager, freed with the window.
  void BuildReportsMenu();
  TBarSubMenu* ReportsMenu() const { return reports_menu_.data(); }
  void ReportScriptItemClick(TBarItem& item);
  void ReportFormItemClick(TBarItem& item);
  // --- IReportKeyTables: "RptKeys_" and the login, filled with the found header records' keys.
  std::string ProvideReportKeys() override;
  void DropReportKeys(TQvComponent& caller, const std::string& header_keys_table) override;

  // --- Hooks of the add dialog.
  bool DialogMode() const { return dialog_mode_; }
  void SetDialogMode(bool on) { dialog_mode_ = on; }
  QAbstractButton* HelpButton() const { return help_button_.data(); }
  void SetHelpButton(QAbstractButton* button);
  int HelpButtonValue() const { return help_button_value_; }
  // Whether the close query runs (the add modes clear it).
  void SetCloseQueryEnabled(bool on) { close_query_enabled_ = on; }
  bool CloseQueryEnabled() const { return close_query_enabled_; }
  // The close query: false when the window must stay open (a message box says why).
  bool WorksheetCloseQuery();

  // --- The add dialog (worksheet_dialog.cpp).
  // Shows the notebook modally with its OK / Cancel / Help bar, out of the main window; true
  // when it was closed with OK.
  bool ShowAsDialog();
  // The bar along the bottom: OK, Cancel, Help (while HelpButtonValue is 0 or more) and, on
  // its right, "&More >>" in "MorePanel" (shown while the worksheet has tabs). Built once; the
  // client height follows the worksheet's TopSectionHeight.
  void BuildButtonBar();
  QWidget* ButtonBar() const { return button_bar_.data(); }
  // OK saves the notebook and closes the dialog; a failed save keeps it open.
  void OKButtonClick();
  void CancelButtonClick();
  // Opens one binder (on tab 1) in the hidden window, then shows it again.
  void MoreButtonClick();
  void ExpandToBinder();
  // Shows the window modally and answers its modal result.
  int ShowModally();
  // The window leaves the main window's panel or MDI frame for a window of its own.
  void TakeOutOfMainWindow();
  void CloseDialog();

  // --- Overrides of the base form.
  // A sub-window frame of the MDI area keeps the window when it closes: the automation object
  // frees it.
  void PlaceInMainWindow(int client_width, int client_height, int show_mode) override;
  void ShowInMainWindow(int client_width, int client_height, int show_mode) override;
  void EditCut() override;
  void EditCopy() override;
  void EditPaste() override;
  void EditDelete() override;
  void EditSelectAll() override;
  void SetZoom(int percent) override;
  void FormClose(QObject* sender, TCloseAction& action) override;

  // --- IRoutedForm
  TRoutedFormKind Kind() const override { return TRoutedFormKind::Notebook; }
  // $4419 runs a notebook proc; the find-mode, detail and modified indicators ($4408 to $440A)
  // go to the main window; the Edit commands are the form's; other messages from $4400 to
  // $4C34 go to the section set (EWorksheetException without one).
  void Dispatch(TMessage& message) override;
  TMenuInputs MenuInputs(bool from_edit_popup) const override;
  // The active grid opens its design mode; raises when it stayed off (the grid said why).
  void EnterDesignMode() override;
  // Every grid of the notebook in design mode leaves it.
  void LeaveDesignMode() override;
  // While the form editor is free.
  bool DesignModePossible() const override;
  void CloseForm() override;
  void ImportIntoActiveGrid() override;
  std::string CreateScript(int flags) override;
  bool HandleWheel(QWheelEvent& event) override;
  bool Dirty() const override { return GetDirty(); }
  TBarSubMenu* NotebookReportsMenu() override { return ReportsMenu(); }

  // --- ISessionChildWindow: the close query, then the close without asking again.
  bool CloseQuery() override;
  void Close() override;

  // Activation: the section set's database becomes the session's, the grids show their live
  // detail, the other notebooks of the session snapshot theirs, and the main window follows.
  void Activate();
  // Whether this window is the activated notebook of its session.
  bool IsActiveNotebook() const;

protected:
  TWorksheet(TQvConfiguration& configuration, int show_mode);
  // Opens `window` (a derived notebook window, not yet open) on `key` as CreateNormal does.
  static TWorksheet* OpenNormal(std::unique_ptr<TWorksheet> window, std::int32_t key, int show_mode);
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  struct TOpening;
  // The common body of every opening mode.
  static TWorksheet* Open(TQvConfiguration& configuration, std::int32_t key, int show_mode, const TOpening& opening);
  static TWorksheet* Open(std::unique_ptr<TWorksheet> owned, std::int32_t key, int show_mode, const TOpening& opening);

  // The common first step: the worksheet component of `key` built and checked, the rights
  // checked, the caption.
  void CreateFromKey(std::int32_t key);
  // The automation object made owner of the window, the window in the session's list.
  static TWorksheet* Adopt(std::unique_ptr<TWorksheet> window);
  // Takes a failed window out of every list and frees it.
  void Abandon();
  // The section set is kept and bound to the automation object.
  void SetSectionSet(TDataSectionSet* set);
  // Placed, BeforeNotebookCode, shown.
  void PlaceRunShow(int show_mode);
  void RunBeforeNotebookCode();
  void SetIconFromComponent();
  void RunNotebookProc(const TMessage& message);
  // Drops the window's own references to its automation object.
  void DetachAutomation();
  // Hides the window and drops the self-reference; the automation object frees it.
  void CMRelease();
  void VisibleChanged(bool visible);
  // The focused control when it is a grid manager (or inside one's viewport).
  TGridManager* FocusedGrid() const;

  void FreeOwnedMenuItems();

  std::unique_ptr<TWorksheetComponent> worksheet_;
  QPointer<TBarSubMenu> reports_menu_;
  std::vector<QPointer<TBarItem>> owned_menu_items_;
  TDataSectionSet* section_set_ = nullptr;  // a child widget; freed by the window
  TQvAutoObject* automation_ = nullptr;     // the window's owner; counted by self_reference_
  ComPtr<TQvAutoObject> self_reference_;
  QPointer<QAbstractButton> help_button_;
  QPointer<QWidget> button_bar_;
  int help_button_value_ = 48;
  bool dialog_mode_ = false;
  bool after_notebook_done_ = false;
  bool close_query_enabled_ = true;
  bool close_query_answered_ = false;
  bool released_ = false;
  bool listed_visible_ = false;
  bool destroying_ = false;
};

}  // namespace qv
