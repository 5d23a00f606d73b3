/*
 * Lets the global search drive a notebook window through a narrow interface: run a find, step
 * through the header records and read keys, names and column values. Worksheet, Set and Header
 * each start from one guarded window pointer and answer null once the window is gone, so the
 * queries then fall back to false, zero or empty. Record reads refer to the header's current
 * record, so SetCurrentRecord comes before them. Shutdown ends the connection and closes the
 * window.
 */
#include "notebook/search_notebook.h"

#include "config/component_classes.h"
#include "config/qv_configuration.h"
#include "database/connection/qv_query.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "notebook/worksheet.h"
#include "script/host/ovra_environment.h"

namespace qv {

namespace {

class TSearchNotebook : public ISearchNotebook {
public:
  explicit TSearchNotebook(TWorksheet& notebook) : notebook_(&notebook) {}
  // An adapter dropped without Shutdown still closes its window; after an explicit Shutdown this
  // does nothing.
  ~TSearchNotebook() override { Shutdown(); }

  bool WorksheetVisible() const override { return Worksheet() && Worksheet()->IsVisible(); }
  bool AllowFind() const override { return Worksheet() && Worksheet()->GetAllowFind(); }
  void SetSearching(bool searching) override {
    if (TDataSectionSet* set = Set()) set->SetSearchInProgress(searching);
  }
  Variant RunAssignSearchCode(TOvraProc& code, const std::string& text) override {
    Variant result;
    TOvraEnvironment* environment = notebook_ ? EnvironmentOf(notebook_->Configuration()) : nullptr;
    // Also covers a window that is gone, for which the environment is null, so the lines below can
    // use notebook_ without another check.
    if (!environment) return result;
    TScriptCall call;
    call.self = Worksheet();
    call.event_name = "AssignSearchCode";
    call.sender = static_cast<TReflected*>(notebook_.data());
    call.grid = Header();
    call.args = {Variant(static_cast<IDispatch*>(notebook_->AutomationObject())), Variant(text)};
    call.script_name = "Assign search code";
    // The script's answer arrives through this pointer; result stays an empty Variant if the
    // procedure sets none.
    call.result = &result;
    environment->ExecuteProcProtected(&code, call);
    return result;
  }
  bool Find() override {
    TDataSectionSet* set = Set();
    if (!set) return false;
    try {
      // Finding no records is an ordinary "false" for the search, while other exceptions pass
      // through to the caller. A set that is still in find mode afterwards counts as not found
      // too.
      set->ExecuteFind();
    } catch (const ENoRecordsFound&) {
      return false;
    }
    return !set->FindMode();
  }
  bool HeaderInBrowseMode() const override { return Header() && Header()->State() != gmQuery; }
  void ShowHeaderTabular() override {
    if (TDataGrid* header = Header()) header->SetDisplayMode(dmTabular);
  }
  std::string SimplifiedName() const override {
    return Worksheet() ? Worksheet()->GetSimplifiedComponentName() : std::string();
  }
  int HeaderRecordCount() const override { return Header() ? Header()->GetRecordCount() : 0; }
  void SetCurrentRecord(int index) override {
    if (TDataGrid* header = Header()) header->SetCurrentRecord(index);
  }
  // The header record's primary key as a query ("name=value", joined by ",").
  std::string RecordKeyText() override {
    TDataGrid* header = Header();
    if (!header) return {};
    std::string text;
    const TStringList& keys = header->PrimaryKeyColumns();
    for (int i = 0; i < keys.Count(); ++i) {
      const int col = header->GetColumnIndex(keys.Strings(i));
      // Key columns the grid does not have are left out. The comma depends on the text so far and
      // not on i, so a skipped first key leaves no leading comma: keys ID and LINE with values 7
      // and 2 give "ID=7,LINE=2", and without an ID column "LINE=2".
      if (col < 0) continue;
      if (!text.empty()) text += ",";
      text += keys.Strings(i) + "=" + header->GetAsString(col, header->GetCurrentRecord());
    }
    return text;
  }
  std::string RecordName() override {
    TDataGrid* header = Header();
    return header ? header->GetRecordName(header->GetCurrentRecord()) : std::string();
  }
  TSearchColumnPlace FindColumn(const std::string& tab_name, const std::string& column_name) override {
    // An empty tab name means the header grid alone. With a tab name the header is not tried as a
    // fallback.
    if (tab_name.empty())
      return Header() && Header()->GetColumnIndex(column_name) >= 0 ? TSearchColumnPlace::Header
                                                                    : TSearchColumnPlace::None;
    TDataSectionSet* set = Set();
    if (!set || set->GetTabIndex(tab_name) < 0) return TSearchColumnPlace::None;
    TDataGrid* grid = set->GetTabByName(tab_name);
    return grid && grid->GetColumnIndex(column_name) >= 0 ? TSearchColumnPlace::Tab : TSearchColumnPlace::None;
  }
  std::string HeaderDisplayValue(const std::string& column_name) override {
    TDataGrid* header = Header();
    if (!header) return {};
    return header->GetCellText(header->GetColumnIndex(column_name), header->GetCurrentRecord());
  }
  std::vector<std::string> TabDisplayValues(const std::string& tab_name, const std::string& column_name) override {
    std::vector<std::string> values;
    TDataSectionSet* set = Set();
    TDataGrid* grid = set ? set->GetTabByName(tab_name) : nullptr;
    if (!grid) return values;
    // Has to come before the column index and the record count are read, so that the loop works on
    // the grid as the refresh leaves it.
    set->FlushBinderRefresh();
    const int col = grid->GetColumnIndex(column_name);
    for (int record = 0; record < grid->GetRecordCount(); ++record) values.push_back(grid->GetCellText(col, record));
    return values;
  }
  void Shutdown() override {
    if (!notebook_) return;
    TWorksheet* notebook = notebook_.data();
    // Cleared before Close, so that a call arriving while the window closes, or a second Shutdown,
    // finds no window and returns at once.
    notebook_ = nullptr;
    notebook->Close();
  }

private:
  TWorksheetComponent* Worksheet() const { return notebook_ ? notebook_->WorksheetComponent() : nullptr; }
  TDataSectionSet* Set() const { return notebook_ ? notebook_->SectionSet() : nullptr; }
  TDataGrid* Header() const { return Set() ? Set()->GetHeaderGrid() : nullptr; }

  QPointer<TWorksheet> notebook_;
};

}  // namespace

std::unique_ptr<ISearchNotebook> MakeSearchNotebook(TWorksheet& notebook) {
  return std::make_unique<TSearchNotebook>(notebook);
}

}  // namespace qv
