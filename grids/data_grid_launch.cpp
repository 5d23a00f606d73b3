// The data grid of notebooks: opening the notebook of a row's object or relation from the cell
// menu, and the visibility of the two menu items that do it.

#include <QAction>

#include "config/component_classes.h"
#include "config/component_template_list.h"
#include "config/components_config.h"
#include "config/dataset_component.h"
#include "config/property_values.h"
#include "config/qv_configuration.h"
#include "grids/data_grid.h"
#include "grids/grid_hooks.h"
#include "grids/notebook_link.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_object.h"
#include "script/host/ovra_array.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"

namespace qv {

namespace {

// The cell menu's Open Notebook and Open Relation Notebook by their place.
constexpr int kOpenNotebookItem = 13;
constexpr int kOpenRelationNotebookItem = 14;

// A worksheet that exists in the configuration and is not switched invisible.
bool WorksheetOpens(TQvConfiguration* session, std::int32_t key) {
  // A key of 0 or less stands for no worksheet, so CanLaunch can pass on the 0 it holds when the
  // header grid has no worksheet.
  if (!session || key <= 0) return false;
  TQvComponentTemplateList* templates = session->ComponentsConfig().TemplateList();
  TQvComponentTemplate* found = templates ? templates->FindTemplate(key) : nullptr;
  return found && ParseBooleanValue(session, found->GetPropertyValue(session, "visible"), true);
}

}  // namespace

// Finds the script that takes over the launch and puts the component it belongs to in `self`.
// Callers must test the returned script and not `self`: a tab or worksheet without a script still
// fills `self`, and so does a relation asked of the header grid.
TOvraProc* TDataGrid::LaunchScript(bool relation, TQvComponent*& self) {
  self = nullptr;
  INotebookLink* notebook = NotebookLink();
  if (!notebook) return nullptr;
  if (IsHeaderGrid()) {
    // The header grid's rows open in the notebook's own worksheet; it has no relations to open.
    TWorksheetComponent* worksheet = Worksheet();
    self = worksheet;
    return worksheet && !relation ? worksheet->OnLaunchNotebook() : nullptr;
  }
  TTabComponent* tab = notebook->TabOfGrid(*this);
  self = tab;
  if (!tab) return nullptr;
  return relation ? tab->OnLaunchRelationNotebook() : tab->OnLaunchNotebook();
}

// Follows the same choices as the launch methods without opening anything. A script alone is
// enough to show the item; without one, the worksheet must open and the grid must have a key
// column to read.
bool TDataGrid::CanLaunch(bool relation) {
  INotebookLink* notebook = NotebookLink();
  if (!notebook) return false;
  TQvComponent* self = nullptr;
  if (LaunchScript(relation, self)) return true;
  std::int32_t key = 0;
  if (IsHeaderGrid()) {
    if (relation) return false;
    TWorksheetComponent* worksheet = Worksheet();
    key = worksheet ? worksheet->ComponentKey() : 0;
  } else {
    try {
      key = notebook->TabWorksheetKey(*this, relation);
    } catch (const std::exception&) {
      // A key that is no number opens nothing; the click would raise its error.
      return false;
    }
  }
  if (!WorksheetOpens(Session(), key)) return false;
  if (relation) return HasColumn("relation_key");
  // Either column will do, because LaunchNotebook falls back from object_key to object2_key.
  return HasColumn("object_key") || HasColumn("object2_key");
}

void TDataGrid::CellMenuPopup() {
  if (INotebookLink* notebook = NotebookLink()) notebook->FlushBinderRefresh();
  TGridManager::CellMenuPopup();
  // The base class's popup has already run, so the visibility set now is the one that stands when
  // this method ends.
  if (QAction* item = CellMenuItem(kOpenNotebookItem)) item->setVisible(CanLaunch(false));
  if (QAction* item = CellMenuItem(kOpenRelationNotebookItem)) item->setVisible(CanLaunch(true));
}

// Runs the script and sorts its answer. An integer is the key of a worksheet that the caller still
// has to open; an object is a notebook the script opened itself, handed back in `opened` with a
// key of 0. Any other result also gives 0, with `opened` left as it was.
std::int32_t TDataGrid::RunLaunchScript(TOvraProc* script, TQvComponent* self, const std::string& label,
                                        const char* event_name, ComPtr<IDispatch>& opened) {
  TQvConfiguration* session = Session();
  if (!session) return 0;
  TOvraEnvironment* environment = &ScriptEnvironmentOf(*session);
  INotebookLink* notebook = NotebookLink();
  TGridManager* grid = this;
  if (std::string(event_name) == "OnLaunchRelationNotebook" && notebook && notebook->ActiveGrid())
    grid = notebook->ActiveGrid();
  auto rows = SafeArray::CreateVector(VT_VARIANT, 0, 1);
  // The script gets the record, counted from 0, and not the grid row: with a TitleOffset of 1,
  // menu row 3 is passed as 2.
  rows->Put({0}, Variant(static_cast<std::int32_t>(MenuRow - TitleOffset)));
  Variant result;
  TScriptCall call;
  call.self = self;
  call.event_name = event_name;
  // The grid's data set, handed to the script as its DataSet object.
  call.sender = grid->Dataset();
  call.grid = grid;
  call.args = {VariantArrayToDispatch(Variant::FromArray(std::move(rows)))};
  call.script_name = label;
  call.result = &result;
  environment->ExecuteProcProtected(script, call);
  const Variant& value = result.Deref();
  switch (value.vt()) {
    case VT_I2:
    case VT_I4:
    case VT_UI1: return value.ToInt();
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IDispatch* dispatch = nullptr;
      // Attach takes over the reference that QueryDispatch obtained, without adding a second one.
      if (value.punkVal() && SUCCEEDED(QueryDispatch(value.punkVal(), dispatch))) opened.Attach(dispatch);
      return 0;
    }
    default: return 0;
  }
}

// The key comes from the script if there is one, else from the header grid's own worksheet or from
// the tab. Only a key other than 0 makes this method open a notebook itself.
void TDataGrid::LaunchNotebook() {
  INotebookLink* notebook = NotebookLink();
  if (!notebook) return;
  TQvComponent* self = nullptr;
  ComPtr<IDispatch> opened;
  std::int32_t key = 0;
  if (TOvraProc* script = LaunchScript(false, self)) {
    const char* label = IsHeaderGrid() ? "popup open notebook (header)" : "popup open notebook (footer)";
    key = RunLaunchScript(script, self, label, "OnLaunchNotebook", opened);
  } else if (IsHeaderGrid()) {
    key = Worksheet() ? Worksheet()->ComponentKey() : 0;
  } else {
    key = notebook->TabWorksheetKey(*this, false);
  }
  const int record = MenuRow - TitleOffset;
  if (key != 0) {
    bool second = false;
    int key_col = GetColumnIndex("object_key");
    // `second` remembers which key column was found, so that the kind is read from the column
    // belonging to the same object.
    if (key_col < 0) {
      key_col = GetColumnIndex("object2_key");
      second = true;
    }
    // The clicked row may be a title row or the blank row after the last record: with 5 records
    // only 0 to 4 pass. Nothing is opened then, and nothing is added to the recent items.
    if (key_col < 0 || record < 0 || record >= GetRecordCount()) return;
    const int kind_col = GetColumnIndex(second ? "object2_kind" : "object_kind");
    const std::int32_t object_kind = kind_col >= 0 ? GetAsInteger(kind_col, record) : 0;
    opened = notebook->OpenObjectNotebook(key, object_kind, GetAsInteger(key_col, record));
  }
  // With a key of 0 this is the notebook the script opened, or null if it gave no object.
  AddNotebookToRecentItems(*notebook, opened.Get());
}

void TDataGrid::LaunchRelationNotebook() {
  INotebookLink* notebook = NotebookLink();
  if (!notebook || IsHeaderGrid()) return;
  TQvComponent* self = nullptr;
  ComPtr<IDispatch> opened;
  std::int32_t key = 0;
  if (TOvraProc* script = LaunchScript(true, self)) {
    key = RunLaunchScript(script, self, "popup open rel notebook (footer)", "OnLaunchRelationNotebook", opened);
  } else {
    // A tab without a script of its own names the worksheet for its relations; `true` asks for
    // that one and not for the worksheet of its objects.
    key = notebook->TabWorksheetKey(*this, true);
  }
  const int record = MenuRow - TitleOffset;
  if (key != 0) {
    const int col = GetColumnIndex("relation_key");
    if (col < 0 || record < 0 || record >= GetRecordCount()) return;
    opened = notebook->OpenRelationNotebook(key, GetAsInteger(col, record));
  }
  AddNotebookToRecentItems(*notebook, opened.Get());
}

}  // namespace qv
