/*
 * Adds field-specific behaviour to the standard data grid by finding columns by name and reacting
 * to their editors. A column-grid kind looks up its display indexes in its constructor, fetches
 * the editors by those indexes and hooks handlers only when no column is missing; a moved column
 * makes it look the indexes up again. The address kind turns a typed zip code into a query and
 * writes the answer into the current record. The relation kind queries the related entity's
 * address and phone, asks the user, and inserts rows into the grids of two other tabs.
 */
#include "grids/kinds/column_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>
#include <cctype>
#include <vector>

#include "config/column_component.h"
#include "config/component_classes.h"
#include "config/ovra_proc.h"
#include "config/qv_configuration.h"
#include "controls/base_control.h"
#include "database/connection/qv_query.h"
#include "foundation/program_errors.h"
#include "grids/kinds/adding_primary_relation_dlg.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// The text the user sees in an editor's inner control.
std::string InnerText(QObject* control) {
  // A control of another kind reads as empty text, which ends a zip lookup without a query.
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdString();
  if (auto* rich = qobject_cast<QTextEdit*>(control)) return rich->toPlainText().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText().toStdString();
  return {};
}

std::string DatabaseOf(TGridManager& grid) {
  TDataSetComponent* data = grid.Dataset();
  return data && data->Server() ? data->Server()->DatabaseName() : std::string();
}

}  // namespace

QV_PUBLISH(TColumnGrid) { p.ReadOnly("ColumnsFound", &TColumnGrid::ColumnsFound); }
QV_PUBLISH(TDetailGrid) {}
QV_PUBLISH(TCalGrid) {}
QV_PUBLISH(TAddGrid) {}
QV_PUBLISH(TAddRelatedEntityGrid) {}

// ---- TColumnGrid ----

TColumnGrid::TColumnGrid(std::unique_ptr<TGridComponent> component) : TDataGrid(std::move(component)) {}

// `all_found` is only ever cleared here, so the caller starts it at true and looks up its whole
// list; one pass then reports every missing column instead of stopping at the first.
int TColumnGrid::LookupColumn(const char* kind, const std::string& name, const std::string& label, bool& all_found) {
  const int col = GetColumnIndex(name);
  if (col < 0) {
    ReportConfigurationError(Session(), std::string(kind) + ".SetColumnIndexes: " + label + " column not found");
    all_found = false;
  }
  return col;
}

// An index of -1 gives null, so callers can pass an index unchecked but must test the result.
TQvBaseControl* TColumnGrid::EditorOfColumn(int col) {
  TColumnComponent* column = col >= 0 ? GetColumnComponent(col) : nullptr;
  return column ? dynamic_cast<TQvBaseControl*>(column->GetInternalControl()) : nullptr;
}

void TColumnGrid::ColumnMoved(int from_index, int to_index) {
  TDataGrid::ColumnMoved(from_index, to_index);
  // The base moves the column first, so the lookup sees the new order. A grid that lacked a column
  // at construction is skipped, as it hooked no handlers that need the indexes.
  if (columns_found_) SetColumnIndexes();
}

// ---- TDetailGrid ----

TDetailGrid::TDetailGrid(std::unique_ptr<TGridComponent> component) : TDataGrid(std::move(component)) {
  SetDisplayMode(dmDetail);
}

// ---- TCalGrid ----

TCalGrid::TCalGrid(std::unique_ptr<TGridComponent> component) : TDataGrid(std::move(component)) {
  // The base construction ran the base setup only.
  SetDefaultAfterFields();
}

void TCalGrid::GridSetup() {
  TDataGrid::GridSetup();
  SetDefaultAfterFields();
}

void TCalGrid::SetDefaultAfterFields() {
  static const std::pair<const char*, const char*> kDefaults[] = {
      {"date_time", "TicklerEventStatus"},
      {"object_type_key", "TicklerEventTypeAF"},
      {"warning_number", "TicklerEventStatus"},
      {"warning_units", "TicklerEventStatus"},
  };
  for (const auto& [name, routine] : kDefaults) {
    TColumnComponent* column = GetColumnByName(name);
    // A column that already has a routine is left alone, so a configured script wins and running
    // this again from GridSetup adds nothing to it.
    if (column && !column->AfterField()) column->SetAfterField(new TOvraProc("AfterField", routine, column));
  }
}

// ---- TAddGrid ----

TAddGrid::TAddGrid(std::unique_ptr<TGridComponent> component) : TColumnGrid(std::move(component)) {
  FindColumns();
  // Set before the early return, so an address grid with a missing column still starts in detail
  // display, only without the zip lookup.
  SetDisplayMode(dmDetail);
  if (!ColumnsFound()) return;
  city_editor_ = EditorOfColumn(city_);
  state_editor_ = EditorOfColumn(state_);
  county_editor_ = EditorOfColumn(county_);
  country_editor_ = EditorOfColumn(country_);
  code_editor_ = EditorOfColumn(code_);
  if (code_editor_) code_editor_->OnExit = [this](QObject* sender) { LookupZipCode(sender); };
}

bool TAddGrid::SetColumnIndexes() {
  bool found = true;
  city_ = LookupColumn("TAddGrid", "city", "city", found);
  state_ = LookupColumn("TAddGrid", "state", "state", found);
  county_ = LookupColumn("TAddGrid", "county", "county", found);
  country_ = LookupColumn("TAddGrid", "country_key", "country_key", found);
  code_ = LookupColumn("TAddGrid", "code", "code (Zip Code)", found);
  return found;
}

// Examples: "K1A-0B1" gives zip "K1A 0B1" and country "40" whatever the record says; "12345-6789"
// in country "233" gives "12345"; "1234" gives an empty zip, and the caller stops there.
TZipLookup PrepareZipLookup(const std::string& text, const std::string& record_country) {
  TZipLookup lookup;
  std::string zip = text.substr(0, 10);
  if (zip.size() <= 4) return lookup;
  auto alnum = [&](std::size_t i) { return std::isalnum(static_cast<unsigned char>(zip[i])) != 0; };
  // The separator at index 3 is required: a six-character code written without one fails the
  // length test and is looked up unchanged under the record's country.
  if (zip.size() == 7 && alnum(0) && alnum(1) && alnum(2) && !alnum(3) && alnum(4) && alnum(5) && alnum(6)) {
    zip[3] = ' ';
    lookup.country = "40";
  }
  if (lookup.country.empty()) {
    lookup.country = record_country;
    if (lookup.country == "233") zip = zip.substr(0, 5);
  }
  lookup.zip = zip;
  return lookup;
}

void TAddGrid::LookupZipCode(QObject* sender) {
  if (InQueryMode() || !ColumnsFound()) return;
  const int record = GetCurrentRecord();
  if (record < 0) return;
  const bool detail = GetDisplayMode() == dmDetail;
  std::string record_country;
  // In detail display the country is read from its editor; without that editor, or in grid
  // display, it comes from the record's cell.
  if (detail && country_editor_)
    record_country = country_editor_->GetDataValue();
  else
    record_country = GetCellText(country_, record);
  const TZipLookup lookup = PrepareZipLookup(InnerText(sender), record_country);
  if (lookup.zip.empty()) return;
  TQvConfiguration* session = Session();
  if (!session) return;
  ComPtr<IQvQuery> query = NewQuery(*session, DatabaseOf(*this));
  query->GetSQL().Add("select city, state, county, country_key from ZipCode");
  query->GetSQL().Add("where zip_code = :zip and sequence_number = 1");
  // Without a country the condition is left out, so a code that exists in two countries gives two
  // rows and fills nothing.
  if (!lookup.country.empty()) query->GetSQL().Add("and country_key = :country");
  query->ParamByName("zip").SetAsString(lookup.zip);
  if (!lookup.country.empty()) query->ParamByName("country").SetAsString(lookup.country);
  query->Open();
  std::vector<std::string> values;
  int rows = 0;
  // A second row already proves the code ambiguous, so reading stops there; only the first row's
  // values are kept.
  while (!query->GetEOF() && rows < 2) {
    if (rows == 0)
      for (int i = 0; i < 4; ++i) values.push_back(query->GetField(i).AsString());
    ++rows;
    query->Next();
  }
  query->Close();
  // Only one place answers for the code: several rows are as good as none.
  if (rows != 1) return;
  // The order must match the select list, because values are paired with columns by position. All
  // four cells are written, so an empty value in the row replaces what the record held.
  const int targets[] = {city_, state_, county_, country_};
  for (int i = 0; i < 4; ++i) SetAsString(targets[i], record, values[static_cast<std::size_t>(i)]);
}

// ---- TAddRelatedEntityGrid ----

void TAddRelatedEntityGrid::CurrentRecordChanged() {
  OfferPrimaryRelationData();
  TDataGrid::CurrentRecordChanged();
}

void TAddRelatedEntityGrid::OfferPrimaryRelationData() {
  auto* header = dynamic_cast<TDataGrid*>(GetHeaderGrid());
  if (!header || !header->ObjectGrid() || !NotebookLink()) return;
  if (RowCount() != TitleOffset + 2 || GetRecordStored(0)) return;
  // A missing column or an unreadable value becomes -1, which the test for positive key and kind
  // below treats as no related entity.
  auto integer = [this](const char* name) -> std::int32_t {
    try {
      const int col = GetColumnIndex(name);
      return col < 0 ? -1 : GetAsInteger(col, 0);
    } catch (const std::exception&) {
      return -1;
    }
  };
  const std::int32_t key = integer("object2_key");
  const std::int32_t kind = integer("object2_kind");
  if (key <= 0 || kind <= 0) return;

  TGridManager *address_grid = nullptr, *phone_grid = nullptr;
  INotebookLink& notebook = *NotebookLink();
  // The first visible tab of each kind wins. If there is none, the grid pointer stays null and
  // `empty` answers false, so that half is neither queried nor offered.
  for (TTabComponent* tab : notebook.VisibleTabComponents()) {
    if (!tab) continue;
    if (tab->FooterGrid() == kAddressFooterGrid && !address_grid) address_grid = notebook.TabGridOf(*this, *tab);
    if (tab->FooterGrid() == kPhoneFooterGrid && !phone_grid) phone_grid = notebook.TabGridOf(*this, *tab);
  }
  TQvConfiguration* session = Session();
  if (!session) return;
  // Both numbers are positive integers here, so their text is digits only and can be put straight
  // into the SQL.
  const std::string condition_key = std::to_string(key), condition_kind = std::to_string(kind);
  // The first row of the entity's primary rows of `table`, `count` values in select order.
  auto first_row = [&](const std::vector<std::string>& select, int count) {
    std::vector<std::string> values;
    ComPtr<IQvQuery> query = NewQuery(*session, DatabaseOf(*this));
    for (const std::string& line : select) query->GetSQL().Add(line);
    query->GetSQL().Add("where  primary_relation_key = " + condition_key + " and");
    query->GetSQL().Add("       primary_relation_kind = " + condition_kind + " and");
    query->GetSQL().Add("       status_flag = '1'");
    query->Open();
    // No row leaves the vector empty, which the code below reads as nothing to offer. `count` must
    // equal the number of selected columns: 11 for the address, 3 for the phone.
    if (!query->GetEOF())
      for (int i = 0; i < count; ++i) values.push_back(query->GetField(i).AsString());
    query->Close();
    return values;
  };
  // A grid without rows of its own: the empty new row a grid keeps ready (an untouched pseudo
  // record) does not count, the offered row takes its place.
  auto empty = [](TGridManager* grid) {
    if (!grid || !grid->IsDatasetActive()) return false;
    for (int record = 0; record < grid->GetRecordCount(); ++record)
      if (!grid->GetRecordPseudo(record) || grid->GetRecordModified(record)) return false;
    return true;
  };
  std::vector<std::string> address, phone;
  if (empty(address_grid))
    address = first_row({"select object_type_key, name, status_flag, city, state, code, country, county,",
                         "       professional_flag, personal_flag, primary_relation_flag", "from   Address"},
                        11);
  if (empty(phone_grid)) phone = first_row({"select object_type_key, name, status_flag", "from   Phone"}, 3);
  if (address.empty() && phone.empty()) return;

  bool add_address = false, add_phone = false;
  {
    // The block destroys the dialog before any row is inserted. DialogShown is set before the
    // dialog runs, so it stays true when the user cancels.
    TAddingPrimaryRelationDlg dialog(notebook.NotebookWindow(), !address.empty(), !phone.empty());
    DialogShown = true;
    if (!dialog.RunModal()) return;
    add_address = dialog.AddAddressRequested();
    add_phone = dialog.AddPhoneRequested();
  }
  auto add_row = [](TGridManager& grid, const std::vector<const char*>& fields,
                    const std::vector<std::string>& values) {
    if (auto* data_grid = dynamic_cast<TDataGrid*>(&grid)) data_grid->SetNeedsRefresh(false);
    // `texts` only points into `values`, so `values` must stay alive and unchanged until InsertRow
    // returns. Fields and values are paired by position, in the order of the select above.
    std::vector<const char*> texts;
    for (const std::string& value : values) texts.push_back(value.c_str());
    grid.InsertRow(fields, texts);
  };
  if (add_address && address_grid)
    add_row(*address_grid,
            {"object_type_key", "name", "status_flag", "city", "state", "code", "country", "county",
             "professional_flag", "personal_flag", "primary_relation_flag"},
            address);
  if (add_phone && phone_grid) add_row(*phone_grid, {"object_type_key", "name", "status_flag"}, phone);
}

}  // namespace qv
