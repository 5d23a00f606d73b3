#pragma once
// The session's active window as the main window's command routing sees it: the base form of
// a notebook window or of a report dialog (or another base form). The notebook and report
// windows implement it; until they exist the main window routes to whatever the installed
// active-window source answers (nothing without one).
//
// Unit contract: the notebook windows (notebook/notebook_windows.h, a later folder) implement this
// face and install the active-window source; nothing here includes them.

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages/messages.h"

class QWheelEvent;

namespace qv {

class TBarSubMenu;

class TQvConfiguration;

enum class TRoutedFormKind { Notebook, ReportDialog, OtherBaseForm };

// The Edit commands a base form carries out itself, in the order of their command codes.
enum class TEditCommand { Undo = 0, Cut, Copy, Paste, Clear, SelectAll };

// Operations a notebook or a grid allows.
enum TOperationsAllowed : unsigned {
  oaFindAllowed = 1,
  oaAddAllowed = 2,
  oaUpdateAllowed = 4,
  oaDeleteAllowed = 8,
};

// What kind of control has the focus in a notebook, for the Edit menu.
enum class TFocusKind {
  None,
  Edit,
  RichEdit,
  ComboBox,        // editable combo box
  DropDownList,    // combo box without an editor
  Grid,            // a grid of the notebook
  FocusControl,    // the program's focus control
  QvComboBox,      // the program's combo box
  LookupComboBox,  // the program's lookup combo box
  DynamicComboBox,
  OleContainer,
  Other,
};

struct TFocusedControl {
  TFocusKind kind = TFocusKind::None;
  bool has_text = false;       // its text is not empty
  bool has_selection = false;  // an edit's, rich edit's or combo box's selected text
  bool enabled = true;
  bool can_undo = false;             // answers the edit query "can undo"
  bool grid_can_copy = false;        // a grid's CanCopySelection
  bool grid_can_modify = false;      // a grid's CanModifySelection
  bool grid_editing = false;         // a grid with its in-place editor active
  bool grid_detail_display = false;  // a data grid in detail display
  bool ole_has_object = false;
  bool ole_can_paste = false;
};

// The current record of the active grid or grid manager.
struct TRecordPosition {
  bool known = false;  // false: no grid, or none with a data set
  int current = 0;     // 0-based; -1 none
  int count = -1;
  int raw_count = -1;
};

// A snapshot of the window's state for the menu update.
struct TMenuInputs {
  bool has_section_set = false;
  bool has_active_section = false;
  bool has_header_grid = false;
  bool find_mode = false;
  bool designing = false;
  bool visible = false;
  bool has_grid = false;  // an active grid (the worksheet's)
  bool has_tab_components = false;
  int section_count = 0;
  int binder_count = 0;
  int tab_number = 0;
  bool detail_mode = false;
  bool dirty = false;
  bool binder_refresh_pending = false;
  bool finding = false;  // a find runs: the focused control is not looked at
  TFocusedControl focused;
  unsigned allowed = 0;       // the notebook's allowed operations
  unsigned grid_allowed = 0;  // the active grid's (the notebook's for none or the header grid)
  bool fetching = false;      // the grid's data server is retrieving
  bool grid_user_filter = false;
  bool any_tab_user_filter = false;
  bool record_can_delete = false;  // the current record's permissions include delete
  bool header_record_missing_with_dirty_footers = false;
  bool grid_in_query_state = false;
  TRecordPosition record;
};

class IRoutedForm : public IMessageTarget {
public:
  virtual TRoutedFormKind Kind() const = 0;
  virtual QWidget* Widget() = 0;
  virtual TQvConfiguration* Session() const = 0;
  // The matching edit operation of the form.
  virtual void RunEditCommand(TEditCommand command) = 0;
  // The state the menus follow; `from_edit_popup` when the Edit menu itself asks (an edit
  // then counts as having a selection only when it has one).
  virtual TMenuInputs MenuInputs(bool from_edit_popup) const = 0;
  // The active grid (or, for a report dialog, the dialog) enters or leaves design mode; entering
  // raises when it cannot.
  virtual void EnterDesignMode() = 0;
  virtual void LeaveDesignMode() = 0;
  // Whether the form editor is not open, so design mode could start.
  virtual bool DesignModePossible() const = 0;
  // Closes the window.
  virtual void CloseForm() = 0;
  // The import wizard for the active grid, modal.
  virtual void ImportIntoActiveGrid() = 0;
  // The notebook's query as script text (the section set's CreateScript with `flags`).
  virtual std::string CreateScript(int flags) = 0;
  // The wheel event for the active grid; false when there is none.
  virtual bool HandleWheel(QWheelEvent& event) = 0;
  // Whether the window is minimised.
  virtual bool Minimized() const = 0;
  // Unsaved changes.
  virtual bool Dirty() const = 0;
  // The notebook's own Reports submenu, which the main window's Reports menu shows while the
  // notebook is active; null for other forms.
  virtual TBarSubMenu* NotebookReportsMenu() { return nullptr; }
};

// Where the main window finds its session's active window: the active notebook window or report
// dialog (TOvraEnvironment.GetActiveWindow). Installed by the notebook layer; none: no window.
class IActiveFormSource {
public:
  virtual ~IActiveFormSource() = default;
  virtual IRoutedForm* ActiveForm(TQvConfiguration* session) = 0;
  // Every notebook window of the process.
  virtual std::vector<IRoutedForm*> Notebooks() = 0;
};
IActiveFormSource* ActiveFormSource();
IActiveFormSource* SetActiveFormSource(IActiveFormSource* source);

}  // namespace qv
