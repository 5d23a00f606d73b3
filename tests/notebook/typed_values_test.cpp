// What a person types into the demo notebooks reaches the database. Each case opens a notebook
// of the demo on a record, types values by keys into columns of its header or of a tab (the
// table display or the record form), presses Save Data, closes the notebook and reads the row
// back with plain SQL. The second test holds the outcome of every editable column of the demo
// notebooks: a column the typing cases store must be written by its grid (a target column and an
// update order for its table), and a column the configuration gains must be named here.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "controls/field_editors.h"
#include "database/data_server/db_server.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "shell/main_window/command_numbers.h"
#include "tests/notebook/notebook_fixture.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

constexpr int kMatters = 1100;
constexpr int kPeople = 1200;
constexpr int kCalendar = 1300;
constexpr int kEntities = 9710;
constexpr int kPartyRoles = 12250;
constexpr int kComponents = 390000;

// One value typed into one column.
struct TTyped {
  const char* column;  // SourceColumnName
  const char* keys;    // typed after the cell or field is entered
  const char* stored;  // what the table holds afterwards
};

// Values typed into one row of a grid of a notebook.
struct TTypedRow {
  const char* name;
  int worksheet;
  const char* find_column;  // the header record: this column's value
  int find_key;
  const char* tab;    // nullptr: the header
  int record;         // -1: the trailing new row
  bool detail;        // typed into the record form instead of the table
  const char* table;  // read back by the row's key
  const char* key_column;
  std::vector<TTyped> values;
  // The button that answers the dialog the typing opens (nullptr: none opens), with its check
  // boxes ticked.
  const char* answer = nullptr;
  // Further rows the save writes: a count query and its answer.
  std::vector<std::pair<const char*, const char*>> checks = {};
};

class TypedValuesTest : public testing_support::NotebookFixture {
protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The columns get the program's editors, as in the desktop.
    InstallFieldEditors();
  }
  void TearDown() override {
    Close();
    NotebookFixture::TearDown();
  }
  void Close() {
    if (form_) form_->hide();
    form_.reset();
    worksheet_.reset();
    set_ = nullptr;
    testing_support::FlushEvents();
  }
  // The notebook of `row` on its record, the grid typed into shown and focused.
  TDataGrid& OpenOn(const TTypedRow& row) {
    Close();
    form_ = std::make_unique<testing_support::TTestForm>(&Session());
    form_->resize(1000, 700);
    form_->setLayout(new QVBoxLayout);
    Worksheet(row.worksheet, 1);
    Open();
    testing_support::FindMattersIn(*set_, {row.find_key}, row.find_column);
    TDataGrid* header = set_->GetHeaderGrid();
    if (!header || header->GetRecordCount() < 1)
      throw Exception(std::string(row.name) + ": no record of " + row.find_column + " " + std::to_string(row.find_key));
    header->SetCurrentRecord(0);
    TDataGrid* grid = header;
    if (row.tab) {
      const int tab = set_->GetTabIndex(row.tab);
      if (tab < 1) throw Exception(std::string("no tab ") + row.tab);
      set_->SetTabNumber(tab);
      grid = set_->GetTabGrid(tab);
      if (!grid) throw Exception(std::string("the tab has no grid: ") + row.tab);
    }
    ShowActive();
    FlushEvents();
    return *grid;
  }
  static void FlushEvents() { testing_support::FlushEvents(); }
  // Types `keys` into the column `col` of the current record, as a person does: in the table the
  // first key opens the cell's editor and Tab leaves it; in the form the field is entered, its
  // text selected and replaced.
  static void TypeInto(TDataGrid& grid, int col, const char* keys, bool detail) {
    const QString text = QString::fromUtf8(keys);
    if (detail) {
      IColumnEditor* editor = grid.DisplayColumnEntry(col).Column->Editor();
      auto* grid_editor = dynamic_cast<IGridEditor*>(editor);
      QWidget* widget = grid_editor ? grid_editor->EditorWidget() : nullptr;
      ASSERT_NE(widget, nullptr);
      widget->setFocus();
      FlushEvents();
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(focused, text);
      return;
    }
    grid.setFocus();
    ASSERT_TRUE(grid.SelectColumn(col + grid.IndicatorOffset));
    const int record = grid.GetCurrentRecord();
    QTest::keyClicks(&grid, text.left(1));
    ASSERT_TRUE(grid.Editing());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClicks(focused, text.mid(1));
    QTest::keyClick(focused, Qt::Key_Tab);
    FlushEvents();
    EXPECT_EQ(grid.GetCellText(col, record < 0 ? grid.GetRecordCount() - 1 : record), keys)
        << "the cell after the keys";
  }
  std::string Stored(const std::string& sql) {
    const Variant value = Scalar(sql);
    return value.IsNull() || value.IsEmpty() ? std::string() : value.ToString();
  }
};

INSTANTIATE_TEST_SUITE_P(Demo, TypedValuesTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

const std::vector<TTypedRow>& TypedRows() {
  static const std::vector<TTypedRow> rows = {
      {"matter header, table",
       kMatters,
       "matter_key",
       2,
       nullptr,
       0,
       false,
       "matter",
       "matter_key",
       {{"matter_name", "Typed review", "Typed review"}, {"status", "Open", "Open"}}},
      {"matter header, form",
       kMatters,
       "matter_key",
       4,
       nullptr,
       0,
       true,
       "matter",
       "matter_key",
       {{"matter_number", "M-TYPED-4", "M-TYPED-4"}, {"matter_name", "Typed in the form", "Typed in the form"}}},
      {"parties",
       kMatters,
       "matter_key",
       2,
       "Parties Tab",
       0,
       false,
       "matter_party",
       "matter_party_key",
       {{"party_role", "Witness", "Witness"}, {"copies", "3", "3"}}},
      {"matter calendar",
       kMatters,
       "matter_key",
       2,
       "Calendar Tab",
       0,
       false,
       "calendar_event",
       "calendar_event_key",
       {{"event_time", "10:45", "10:45"}}},
      {"people header, form",
       kPeople,
       "person_key",
       2,
       nullptr,
       0,
       true,
       "person",
       "person_key",
       {{"last_name", "Typedlast", "Typedlast"}, {"email", "typed@example.com", "typed@example.com"}}},
      {"calendar header",
       kCalendar,
       "calendar_event_key",
       9,
       nullptr,
       0,
       false,
       "calendar_event",
       "calendar_event_key",
       {{"event_text", "Typed hearing", "Typed hearing"}}},
      {"entity header",
       kEntities,
       "person_key",
       2,
       nullptr,
       0,
       false,
       "person",
       "person_key",
       {{"title", "Dr.", "Dr."}, {"middle_name", "Q", "Q"}}},
      {"entity address",
       kEntities,
       "person_key",
       2,
       "Entity Addresses Tab",
       0,
       false,
       "Address",
       "address_key",
       {{"city", "Springfield", "Springfield"}, {"name", "Office", "Office"}}},
      {"entity phone",
       kEntities,
       "person_key",
       2,
       "Entity Phones Tab",
       0,
       false,
       "Phone",
       "phone_key",
       {{"name", "555-0199", "555-0199"}}},
      {"new entity phone",
       kEntities,
       "person_key",
       4,
       "Entity Phones Tab",
       -1,
       false,
       "Phone",
       "phone_key",
       {{"name", "555-0404", "555-0404"}}},
      {"new entity relation",
       kEntities,
       "person_key",
       5,
       "Entity Relations Tab",
       -1,
       false,
       "Relation",
       "relation_key",
       {{"object2_key", "2", "2"}, {"object2_kind", "1", "1"}, {"relation_type_key", "1", "1"}},
       "OK",
       {{"select count(*) from Relation where object1_key = 5 and object1_kind = 1", "1"},
        {"select count(*) from Phone where primary_relation_key = 5 and primary_relation_kind = 1", "1"},
        {"select count(*) from Address where primary_relation_key = 5 and primary_relation_kind = 1", "1"}}},
      {"entity tickler",
       kEntities,
       "person_key",
       2,
       "Entity Tickler Tab",
       0,
       false,
       "EntityTicklerEvent",
       "tickler_event_key",
       {{"event_text", "Typed reminder", "Typed reminder"}}},
      {"entity bookmark",
       kEntities,
       "person_key",
       2,
       "Entity Bookmarks Tab",
       0,
       false,
       "Bookmark",
       "bookmark_key",
       {{"description", "Typed bookmark", "Typed bookmark"}}},
      {"party roles header",
       kPartyRoles,
       "matter_party_key",
       5,
       nullptr,
       0,
       false,
       "matter_party",
       "matter_party_key",
       {{"party_role", "Counsel", "Counsel"}}},
  };
  return rows;
}

TEST_P(TypedValuesTest, TypedValuesReachTheDatabase) {
  for (const TTypedRow& row : TypedRows()) {
    SCOPED_TRACE(row.name);
    testing_support::TMessageBoxes boxes;
    const std::size_t errors_before = errors_.shown.size();
    std::string key;
    {
      TDataGrid& grid = OpenOn(row);
      if (HasFatalFailure()) return;
      const TGMDisplayMode display = row.detail ? dmDetail : dmTabular;
      if (grid.GetDisplayMode() != display) {
        grid.SetDisplayMode(display);
        FlushEvents();
      }
      ASSERT_EQ(grid.GetDisplayMode(), display);
      int record = row.record;
      if (record < 0) {
        grid.SetCurrentRecord(grid.GetRecordCount());
        record = grid.GetRecordCount();
      } else {
        ASSERT_LT(record, grid.GetRecordCount()) << "the row to type into";
        grid.SetCurrentRecord(record);
      }
      if (row.answer)
        testing_support::AnswerNextModal({row.answer, [](QWidget* dialog) {
                                            for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
                                              box->setChecked(true);
                                          }});
      for (const TTyped& typed : row.values) {
        SCOPED_TRACE(typed.column);
        const int col = grid.GetColumnIndex(typed.column);
        ASSERT_GE(col, 0);
        TypeInto(grid, col, typed.keys, row.detail);
        if (HasFatalFailure()) return;
      }
      // A stored row is read back by its key; a new one by the key the save gave it (which need
      // not be the table's highest: rows of the demo may hold higher keys).
      const std::string rows_before = Stored(std::string("select count(*) from ") + row.table);
      if (row.record >= 0) key = grid.GetCellText(grid.GetColumnIndex(row.key_column), record);
      TMessage save{CommandMessage(cmd::RecordsSaveData), 0, 0};
      set_->Dispatch(save);
      FlushEvents();
      EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown.front());
      EXPECT_FALSE(set_->GetDirty()) << "everything typed was saved";
      if (row.record < 0) {
        EXPECT_EQ(std::stoi(Stored(std::string("select count(*) from ") + row.table)), std::stoi(rows_before) + 1)
            << "one new row";
        key = grid.GetCellText(grid.GetColumnIndex(row.key_column), grid.GetCurrentRecord());
      }
      ASSERT_FALSE(key.empty()) << "the saved row has its key";
    }
    Close();
    // The People notebook's phone field has no icon here (the program's resources are not this
    // test's); every other report is a failure.
    for (std::size_t i = errors_before; i < errors_.shown.size(); ++i)
      if (errors_.shown[i].rfind("TMaskEditWithBtn.SetIcon:", 0) != 0) ADD_FAILURE() << errors_.shown[i];
    for (const TTyped& typed : row.values)
      EXPECT_EQ(Stored(std::string("select ") + typed.column + " from " + row.table + " where " + row.key_column +
                       " = " + key),
                typed.stored)
          << typed.column;
    for (const auto& [sql, expected] : row.checks) EXPECT_EQ(Stored(sql), expected) << sql;
  }
}

// What happens to a value typed into each editable column of the demo notebooks. kTyped: one of
// the rows above types it and reads it back; kStored: the save writes it (its grid has a target
// column and an update order for its table); kCommand: a button, it holds no value.
enum TOutcome { kTyped, kStored, kCommand };
struct TColumnOutcome {
  int worksheet;
  const char* tab;  // nullptr: the header
  const char* column;
  TOutcome outcome;
};

const std::vector<TColumnOutcome>& ColumnOutcomes() {
  static const std::vector<TColumnOutcome> outcomes = {
      {kMatters, nullptr, "matter_number", kTyped},
      {kMatters, nullptr, "matter_name", kTyped},
      {kMatters, nullptr, "client_key", kStored},             // lookup
      {kMatters, nullptr, "responsible_key", kStored},        // lookup
      {kMatters, nullptr, "status", kTyped},                  // combo
      {kMatters, nullptr, "open_date", kStored},              // calendar
      {kMatters, nullptr, "close_date", kStored},             // calendar
      {kMatters, nullptr, "intake_script", kStored},          // editor
      {kMatters, nullptr, "priority", kStored},               // radio
      {kMatters, "Parties Tab", "person_key", kStored},       // lookup
      {kMatters, "Parties Tab", "party_role", kTyped},        // combo
      {kMatters, "Parties Tab", "hourly_rate", kStored},      // calculator
      {kMatters, "Parties Tab", "referred_by_key", kStored},  // lookupdy
      {kMatters, "Parties Tab", "firm_key", kStored},         // object
      {kMatters, "Parties Tab", "party_order", kStored},      // order
      {kMatters, "Parties Tab", "copies", kTyped},            // spin
      {kMatters, "Calendar Tab", "event_date", kStored},      // calendar
      {kMatters, "Calendar Tab", "event_time", kTyped},
      {kMatters, "Calendar Tab", "event_text", kStored},       // memo
      {kMatters, "Calendar Tab", "responsible_key", kStored},  // lookup
      {kMatters, "Calendar Tab", "done", kStored},             // checkmark
      {kMatters, "Documents Tab", "document_name", kStored},
      {kMatters, "Documents Tab", "category_code", kStored},  // menu
      {kMatters, "Documents Tab", "web_address", kStored},    // web
      {kMatters, "Documents Tab", "docs_id", kStored},        // pcdocs
      {kMatters, "Documents Tab", "is_primary", kStored},     // primary
      {kMatters, "Documents Tab", "path", kStored},
      {kMatters, "Documents Tab", "open_button", kCommand},   // fullbutton
      {kMatters, "Documents Tab", "merge_button", kCommand},  // fullbutton
      {kPeople, nullptr, "person_kind", kStored},             // combo
      {kPeople, nullptr, "last_name", kTyped},
      {kPeople, nullptr, "first_name", kStored},
      {kPeople, nullptr, "email", kTyped},
      {kPeople, nullptr, "phone", kStored},      // phone
      {kPeople, nullptr, "badge", kStored},      // editmask
      {kPeople, nullptr, "file_mode", kStored},  // octal
      {kPeople, nullptr, "photo", kStored},      // image
      {kPeople, nullptr, "id_scan", kStored},    // imageold
      {kPeople, nullptr, "notes", kStored},      // richtext
      {kPeople, nullptr, "document", kStored},   // ole
      {kPeople, "People Matters Tab", "matter_number", kStored},
      {kPeople, "People Matters Tab", "matter_name", kStored},
      {kCalendar, nullptr, "event_date", kStored},  // calendar
      {kCalendar, nullptr, "event_time", kStored},
      {kCalendar, nullptr, "event_text", kTyped},
      {kCalendar, nullptr, "responsible_key", kStored},  // lookup
      {kCalendar, nullptr, "done", kStored},             // checkmark
      {kEntities, nullptr, "last_name", kStored},
      {kEntities, nullptr, "first_name", kStored},
      {kEntities, nullptr, "name", kStored},
      {kEntities, nullptr, "prefix", kStored},
      {kEntities, nullptr, "middle_name", kTyped},
      {kEntities, nullptr, "suffix", kStored},
      {kEntities, nullptr, "title", kTyped},
      {kEntities, nullptr, "sex", kStored},
      {kEntities, nullptr, "person_company", kStored},
      {kEntities, nullptr, "name_soundex", kStored},
      {kEntities, nullptr, "object_type_key", kStored},
      {kEntities, "Entity Addresses Tab", "address_key", kStored},
      {kEntities, "Entity Addresses Tab", "code", kStored},
      {kEntities, "Entity Addresses Tab", "city", kTyped},
      {kEntities, "Entity Addresses Tab", "state", kStored},
      {kEntities, "Entity Addresses Tab", "county", kStored},
      {kEntities, "Entity Addresses Tab", "country_key", kStored},
      {kEntities, "Entity Addresses Tab", "name", kTyped},
      {kEntities, "Entity Addresses Tab", "primary_relation_key", kStored},
      {kEntities, "Entity Addresses Tab", "object_type_key", kStored},
      {kEntities, "Entity Addresses Tab", "status_flag", kStored},
      {kEntities, "Entity Addresses Tab", "country", kStored},
      {kEntities, "Entity Addresses Tab", "professional_flag", kStored},
      {kEntities, "Entity Addresses Tab", "personal_flag", kStored},
      {kEntities, "Entity Addresses Tab", "primary_relation_flag", kStored},
      {kEntities, "Entity Phones Tab", "phone_key", kStored},
      {kEntities, "Entity Phones Tab", "name", kTyped},
      {kEntities, "Entity Phones Tab", "object_type_key", kStored},
      {kEntities, "Entity Phones Tab", "primary_relation_key", kStored},
      {kEntities, "Entity Phones Tab", "status_flag", kStored},
      {kEntities, "Entity Relations Tab", "relation_key", kStored},
      {kEntities, "Entity Relations Tab", "object2_key", kTyped},
      {kEntities, "Entity Relations Tab", "object2_kind", kTyped},
      {kEntities, "Entity Relations Tab", "relation_type_key", kTyped},
      {kEntities, "Entity Tickler Tab", "tickler_event_key", kStored},
      {kEntities, "Entity Tickler Tab", "date_time", kStored},
      {kEntities, "Entity Tickler Tab", "object_type_key", kStored},
      {kEntities, "Entity Tickler Tab", "warning_number", kStored},
      {kEntities, "Entity Tickler Tab", "warning_units", kStored},
      {kEntities, "Entity Tickler Tab", "event_text", kTyped},
      {kEntities, "Entity Calendar View Tab", "tickler_event_key", kStored},
      {kEntities, "Entity Calendar View Tab", "date_time", kStored},
      {kEntities, "Entity Calendar View Tab", "to_date_time", kStored},
      {kEntities, "Entity Calendar View Tab", "object_status_key", kStored},  // lookup
      {kEntities, "Entity Calendar View Tab", "object_type_key", kStored},    // lookup
      {kEntities, "Entity Calendar View Tab", "warning_number", kStored},
      {kEntities, "Entity Calendar View Tab", "warning_units", kStored},
      {kEntities, "Entity Calendar View Tab", "assigned_entity_key", kStored},
      {kEntities, "Entity Calendar View Tab", "priority", kStored},
      {kEntities, "Entity Calendar View Tab", "name", kStored},
      {kEntities, "Entity Bookmarks Tab", "bookmark_key", kStored},
      {kEntities, "Entity Bookmarks Tab", "url", kStored},
      {kEntities, "Entity Bookmarks Tab", "description", kTyped},
      {kEntities, "Entity Documents Tab", "document_key", kStored},
      {kEntities, "Entity Documents Tab", "description", kStored},
      {kEntities, "Entity Documents Tab", "ole_class", kStored},
      {kEntities, "Entity Documents Tab", "ole_object", kStored},  // ole
      {kPartyRoles, nullptr, "person_key", kStored},               // lookup
      {kPartyRoles, nullptr, "party_role", kTyped},                // combo
      {kComponents, nullptr, "component_key", kStored},
      {kComponents, nullptr, "component_name", kStored},
      {kComponents, nullptr, "inherited_component_key", kStored},
      {kComponents, nullptr, "component_type_key", kStored},
      {kComponents, "CompWS Properties Tab", "property_key", kStored},
      {kComponents, "CompWS Properties Tab", "property_value", kStored},
  };
  return outcomes;
}

// Every editable column of every demo notebook has its outcome here, and the save can write each
// column said to be stored: a column added to the demo without a target fails here.
TEST_P(TypedValuesTest, EveryEditableColumnOfTheDemoNotebooksIsWrittenBySave) {
  std::map<std::string, TOutcome> outcomes;
  auto name = [](int worksheet, const char* tab, const std::string& column) {
    return std::to_string(worksheet) + "/" + (tab ? tab : "header") + "/" + column;
  };
  for (const TColumnOutcome& o : ColumnOutcomes()) outcomes[name(o.worksheet, o.tab, o.column)] = o.outcome;
  std::set<std::string> typed;
  for (const TTypedRow& row : TypedRows())
    for (const TTyped& value : row.values) typed.insert(name(row.worksheet, row.tab, value.column));
  std::set<std::string> seen;
  for (const int worksheet : {kMatters, kPeople, kCalendar, kEntities, kPartyRoles, kComponents}) {
    SCOPED_TRACE(worksheet);
    Close();
    form_ = std::make_unique<testing_support::TTestForm>(&Session());
    form_->setLayout(new QVBoxLayout);
    Worksheet(worksheet, 1);
    Open();
    std::vector<std::pair<const char*, TDataGrid*>> grids = {{nullptr, set_->GetHeaderGrid()}};
    std::vector<std::string> captions;
    const std::vector<TDataSection*> binders = set_->Binders();
    TDataSection* binder = binders.empty() ? nullptr : binders.front();
    for (int n = 1; binder && n < binder->TabCount(); ++n) captions.push_back(binder->TabInfo(n)->Name);
    for (std::size_t n = 0; n < captions.size(); ++n)
      grids.emplace_back(captions[n].c_str(), binder->EnsureTabGrid(static_cast<int>(n) + 1));
    for (const auto& [tab, grid] : grids) {
      if (!grid) continue;
      for (int col = 0; col < grid->DisplayColumnListCount(); ++col) {
        TColumnComponent* column = grid->DisplayColumnEntry(col).Column;
        if (!column || !column->IsVisible() || column->ReadOnly()) continue;
        const std::string key = name(worksheet, tab, column->SourceColumnName());
        seen.insert(key);
        const auto found = outcomes.find(key);
        if (found == outcomes.end()) {
          ADD_FAILURE() << key << ": an editable column of the demo without an outcome here";
          continue;
        }
        EXPECT_EQ(found->second == kTyped, typed.count(key) == 1) << key << ": typed by a row above";
        if (found->second == kCommand) continue;
        EXPECT_FALSE(column->TargetColumnName().empty()) << key << ": no target column";
        bool ordered = false;
        for (const TUpdateOrderEntry& order : grid->TableUpdateOrder())
          ordered = ordered || SameText(order.SourceTableName, column->SourceTableName());
        EXPECT_TRUE(ordered) << key << ": its grid has no update order for " << column->SourceTableName();
      }
    }
  }
  for (const auto& [key, outcome] : outcomes) EXPECT_EQ(seen.count(key), 1u) << key << ": not in the demo";
}

}  // namespace
}  // namespace qv
