// What a person types into the demo notebooks reaches the database. Each case opens a notebook
// of the demo on a record, types values by keys into columns of its header or of a tab (the
// table display or the record form), presses Save Data, closes the notebook and reads the row
// back with plain SQL. The second test holds the outcome of every editable column of the demo
// notebooks: a column the typing cases store must be written by its grid (a target column and an
// update order for its table), and a column the configuration gains must be named here.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "config/component_classes.h"
#include "controls/field_editors.h"
#include "controls/rich_text_form.h"
#include "controls/rtf_codec.h"
#include "database/data_server/db_server.h"
#include "grids/data_grid.h"
#include "notebook/data_section.h"
#include "notebook/data_section_set.h"
#include "script/host/script_host_services.h"
#include "script/ovra/ovra_host_unit.h"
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

// How a column takes the keys typed into it.
enum TTakes {
  kText,      // the cell and the table hold what the keys give
  kRichText,  // formatted text: the cell and the table hold RTF of the plain text given
  kNoTyping,  // read-only on this record: the keys change nothing (a new row's key the save
              // numbers: the table holds the number the cell shows)
};

// One value typed into one column.
struct TTyped {
  const char* column;           // SourceColumnName
  const char* keys;             // typed after the cell or field is entered
  const char* stored;           // what the table holds afterwards (nullptr: the value it held)
  const char* shown = nullptr;  // the cell's text after the keys (nullptr: the keys)
  TTakes takes = kText;
  // The entry the keys then choose in the menu they opened, by the arrow keys and Enter: its
  // captions from the top menu down, split by "/".
  const char* menu = nullptr;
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
  // The save refuses the row with this reason (in the session's error report) and the message
  // that not all records were saved; the table keeps its values.
  const char* refusal = nullptr;
  bool save_refuses = false;  // the save refuses (the notebook stays dirty), not the field
};

class TypedValuesTest : public testing_support::NotebookFixture {
protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The columns get the program's editors and the scripts the program's built-ins (the
    // stored scripts by name among them), as in the desktop.
    InstallFieldEditors();
    StartOvraHostUnit();
    ovra_started_ = true;
    ScriptEnvironmentOf(Session()).PopulateCache(true);
  }
  void TearDown() override {
    Close();
    if (ovra_started_) StopOvraHostUnit();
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
  // text selected and replaced (`at_once`: without letting the form handle the focus first). A
  // window the keys open (the rich-text editor) is closed once they are typed. False (with the
  // failure added) when the keys found no editor.
  static bool TypeInto(TDataGrid& grid, int col, const char* keys, const char* shown, bool detail, TTakes takes = kText,
                       bool at_once = false, const char* menu = nullptr) {
    const QString text = QString::fromUtf8(keys);
    if (takes == kNoTyping) return TypeIntoReadOnly(grid, col, text, detail);
    if (detail) {
      IColumnEditor* editor = grid.DisplayColumnEntry(col).Column->Editor();
      auto* grid_editor = dynamic_cast<IGridEditor*>(editor);
      QWidget* widget = grid_editor ? grid_editor->EditorWidget() : nullptr;
      if (!widget) {
        ADD_FAILURE() << "the form shows no field";
        return false;
      }
      widget->setFocus();
      // Keys typed at once reach the field before the form has entered it.
      if (!at_once) FlushEvents();
      QWidget* focused = QApplication::focusWidget();
      if (!focused) {
        ADD_FAILURE() << "the field takes no focus";
        return false;
      }
      // A line's text is selected and typed over; a list box is typed into (it finds the entry).
      if (auto* list = qobject_cast<QComboBox*>(focused); !list || list->isEditable()) {
        QTest::keyClick(focused, Qt::Key_End);
        QTest::keyClick(focused, Qt::Key_Home, Qt::ShiftModifier);
      }
      QTest::keyClicks(focused, text);
      if (menu && !ChooseFromMenu(menu)) return false;
      CloseTypingWindows(grid);
      return true;
    }
    grid.setFocus();
    if (!grid.SelectColumn(col + grid.IndicatorOffset)) {
      ADD_FAILURE() << "the cell cannot be entered";
      return false;
    }
    const int record = grid.GetCurrentRecord();
    QTest::keyClicks(&grid, text.left(1));
    if (!grid.Editing()) {
      ADD_FAILURE() << "the first key opened no editor; focus "
                    << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
      return false;
    }
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClicks(focused, text.mid(1));
    if (menu && !ChooseFromMenu(menu)) return false;
    if (CloseTypingWindows(grid)) focused = QApplication::focusWidget();
    if (!focused) {
      ADD_FAILURE() << "nothing has the focus after the keys";
      return false;
    }
    QTest::keyClick(focused, Qt::Key_Tab);
    FlushEvents();
    if (!shown || std::string(shown) != "*") {
      const std::string cell = grid.GetCellText(col, record < 0 ? grid.GetRecordCount() - 1 : record);
      EXPECT_EQ(takes == kRichText ? PlainText(cell) : cell, shown ? shown : keys) << "the cell after the keys";
    }
    return true;
  }
  // Chooses the entry `path` of the menu that is open by keys: Down to each caption, Right into
  // its sub menu, Enter on the last.
  static bool ChooseFromMenu(const char* path) {
    FlushEvents();
    const QStringList steps = QString::fromUtf8(path).split(QLatin1Char('/'));
    for (int n = 0; n < steps.size(); ++n) {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) {
        ADD_FAILURE() << "no menu is open to choose " << steps[n].toStdString();
        return false;
      }
      const auto on = [&] { return menu->activeAction() && menu->activeAction()->text() == steps[n]; };
      for (int down = 0; down <= menu->actions().size() && !on(); ++down) QTest::keyClick(menu, Qt::Key_Down);
      if (!on()) {
        ADD_FAILURE() << "the menu offers no " << steps[n].toStdString();
        return false;
      }
      QTest::keyClick(menu, n + 1 < steps.size() ? Qt::Key_Right : Qt::Key_Return);
      FlushEvents();
    }
    return true;
  }
  // Keys typed into a column that is read-only on the current record: in the table they open no
  // editor, in the form they change nothing; the cell keeps its value.
  static bool TypeIntoReadOnly(TDataGrid& grid, int col, const QString& text, bool detail) {
    if (detail) {
      auto* editor = dynamic_cast<IGridEditor*>(grid.DisplayColumnEntry(col).Column->Editor());
      QWidget* field = editor ? editor->EditorWidget() : nullptr;
      if (!field) {
        ADD_FAILURE() << "the form shows no field";
        return false;
      }
      const std::string shown = grid.GetCellText(col, grid.GetCurrentRecord());
      field->setFocus();
      FlushEvents();
      QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : field;
      QTest::keyClick(focused, Qt::Key_End);
      QTest::keyClicks(focused, text);
      FlushEvents();
      EXPECT_EQ(grid.GetCellText(col, grid.GetCurrentRecord()), shown) << "the keys change nothing";
      return true;
    }
    grid.setFocus();
    if (!grid.SelectColumn(col + grid.IndicatorOffset)) {
      ADD_FAILURE() << "the cell cannot be entered";
      return false;
    }
    // On the trailing new row the first key makes the row a record.
    const bool trailing = grid.GetCurrentRecord() < 0 || grid.GetCurrentRecord() >= grid.GetRecordCount();
    const std::string shown = trailing ? std::string() : grid.GetCellText(col, grid.GetCurrentRecord());
    QTest::keyClicks(&grid, text);
    FlushEvents();
    EXPECT_FALSE(grid.Editing()) << "the keys open no editor";
    EXPECT_EQ(grid.GetCellText(col, grid.GetCurrentRecord()), shown) << "the keys change nothing";
    return true;
  }
  // Closes the rich-text windows that show, as their close button does, and the notebook of
  // `grid` becomes the active window again, as the window manager makes it; whether there was one.
  static bool CloseTypingWindows(TDataGrid& grid) {
    bool closed = false;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* rich = dynamic_cast<TRichTextForm*>(window); rich && rich->isVisible()) {
        rich->close();
        closed = true;
      }
    if (closed) {
      grid.window()->activateWindow();
      FlushEvents();
    }
    return closed;
  }
  // The plain text of a formatted value; "(not RTF)" before a value that is not.
  static std::string PlainText(const std::string& value) {
    const QByteArray bytes = QByteArray::fromStdString(value);
    return (IsRtfText(bytes) ? std::string() : std::string("(not RTF) ")) + RtfPlainText(bytes).toStdString();
  }
  static std::string ColumnOfRow(const TTypedRow& row, const char* column, const std::string& key) {
    return std::string("select ") + column + " from " + row.table + " where " + row.key_column + " = " + key;
  }
  std::string Stored(const std::string& sql) {
    const Variant value = Scalar(sql);
    std::string text = value.IsNull() || value.IsEmpty() ? std::string() : value.ToString();
    // A fixed-width column comes back padded on Firebird.
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  bool ovra_started_ = false;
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
       {{"matter_number", "M-TYPED-2", "M-TYPED-2"},
        {"matter_name", "Typed review", "Typed review"},
        {"client_key", "Northwind", "101", "101"},
        {"responsible_key", "Harlow", "2", "2"},
        {"status", "Open", "Open"},
        {"open_date", "3/4/15", "3/4/2015", "42067"},
        {"close_date", "9/30/15", "9/30/2015", "42277"},
        {"intake_script", "Dialog('typed')", "Dialog('typed')"},
        {"priority", " ", "3", "3"}}},
      {"matter header, form",
       kMatters,
       "matter_key",
       4,
       nullptr,
       0,
       true,
       "matter",
       "matter_key",
       {{"matter_number", "M-TYPED-4", "M-TYPED-4"},
        {"matter_name", "Typed in the form", "Typed in the form"},
        {"client_key", "Contoso", "102", "102"},
        {"responsible_key", "Harlow", "2", "2"},
        {"status", "Closed", "Closed"},
        {"open_date", "4/5/15", "4/5/2015", "42099"},
        {"close_date", "10/31/15", "10/31/2015", "42308"},
        {"intake_script", "Dialog('form')", "Dialog('form')"},
        {"priority", "  ", "2", "2"}}},
      {"matter header, table, four-digit years",
       kMatters,
       "matter_key",
       6,
       nullptr,
       0,
       false,
       "matter",
       "matter_key",
       {{"open_date", "3/4/2024", "3/4/2024", "45355"}, {"close_date", "12/31/2099", "12/31/2099", "73050"}}},
      {"parties, table",
       kMatters,
       "matter_key",
       2,
       "Parties Tab",
       0,
       false,
       "matter_party",
       "matter_party_key",
       {{"person_key", "Cobalt", "113", "113"},
        {"party_role", "Witness", "Witness"},
        {"hourly_rate", "125.5", "125.5"},
        {"party_order", "2", "2"},
        {"copies", "3", "3"}}},
      {"parties, form",
       kMatters,
       "matter_key",
       2,
       "Parties Tab",
       1,
       true,
       "matter_party",
       "matter_party_key",
       {{"person_key", "Atlas", "116", "116"},
        {"party_role", "Counsel", "Counsel"},
        {"hourly_rate", "210", "210"},
        {"party_order", "1", "1"},
        {"copies", "2", "2"}}},
      // The referral searches people by the typed name, the firm the objects of the contacts'
      // kind by code and name; one match is taken when the field is left.
      {"parties referral and firm, table",
       kMatters,
       "matter_key",
       2,
       "Parties Tab",
       2,
       false,
       "matter_party",
       "matter_party_key",
       {{"referred_by_key", "Summit", "108", "108"}, {"firm_key", "Acme", "410", "410"}}},
      {"parties referral and firm, form",
       kMatters,
       "matter_key",
       3,
       "Parties Tab",
       0,
       true,
       "matter_party",
       "matter_party_key",
       {{"referred_by_key", "Redwood", "106"}, {"firm_key", "District", "512"}}},
      {"matter calendar, table",
       kMatters,
       "matter_key",
       2,
       "Calendar Tab",
       0,
       false,
       "calendar_event",
       "calendar_event_key",
       {{"event_date", "6/7/15", "6/7/2015", "42162"},
        {"event_time", "10:45", "10:45"},
        {"event_text", "Typed meeting", "Typed meeting"},
        {"responsible_key", "Okafor", "3", "3"},
        {"done", " ", "N", "N"}}},
      {"matter calendar, form",
       kMatters,
       "matter_key",
       2,
       "Calendar Tab",
       1,
       true,
       "calendar_event",
       "calendar_event_key",
       {{"event_date", "7/8/15", "7/8/2015", "42193"},
        {"event_time", "11:15", "11:15"},
        {"event_text", "Typed in the form", "Typed in the form"},
        {"responsible_key", "Harlow", "2", "2"},
        {"done", " ", "N"}}},
      {"matter documents, table",
       kMatters,
       "matter_key",
       2,
       "Documents Tab",
       0,
       false,
       "matter_document",
       "matter_document_key",
       {{"document_name", "Typed letter", "Typed letter"},
        {"web_address", "https://typed.example.com/", "https://typed.example.com/"},
        {"docs_id", "DOC-TYPED", "DOC-TYPED"},
        {"path", "/tmp/typed.txt", "/tmp/typed.txt"}}},
      // A category is chosen from its menu: characters typed into the field change nothing; Space
      // opens the menu, the arrow keys and Enter choose.
      {"matter document category, characters",
       kMatters,
       "matter_key",
       2,
       "Documents Tab",
       0,
       false,
       "matter_document",
       "matter_document_key",
       {{"category_code", "2,1", nullptr, "1,1"}}},
      {"matter document category, table",
       kMatters,
       "matter_key",
       2,
       "Documents Tab",
       0,
       false,
       "matter_document",
       "matter_document_key",
       {{"category_code", " ", "2,1", "2,1", kText, "Pleadings/Complaints"}}},
      {"matter document category, form",
       kMatters,
       "matter_key",
       2,
       "Documents Tab",
       0,
       true,
       "matter_document",
       "matter_document_key",
       {{"category_code", " ", "2,2,1", nullptr, kText, "Pleadings/Motions/Motions to dismiss"}}},
      // The matter's only document is its primary one: it may not be unmarked.
      {"matter documents, the only primary",
       kMatters,
       "matter_key",
       2,
       "Documents Tab",
       0,
       false,
       "matter_document",
       "matter_document_key",
       {{"is_primary", " ", nullptr, "Y"}},
       nullptr,
       {},
       "This is the only record.  There must be at least one record marked."},
      {"matter documents, form",
       kMatters,
       "matter_key",
       2,
       "Documents Tab",
       0,
       true,
       "matter_document",
       "matter_document_key",
       {{"document_name", "Typed in the form", "Typed in the form"},
        {"web_address", "https://form.example.com/", "https://form.example.com/"},
        {"docs_id", "DOC-FORM", "DOC-FORM"},
        {"path", "/tmp/form.txt", "/tmp/form.txt"}}},
      {"people header, table",
       kPeople,
       "person_key",
       3,
       nullptr,
       0,
       false,
       "person",
       "person_key",
       {{"person_kind", "C", "C"},
        {"last_name", "Typedtable", "Typedtable"},
        {"first_name", "Tabby", "Tabby"},
        {"email", "table@example.com", "table@example.com"},
        {"phone", "3125550188", "(312) 555-0188", "(312) 555-0188"},
        {"badge", "ab1234", "AB-1234", "AB-1234"},
        {"file_mode", "750", "488", "488"},
        // Formatted notes are edited in their window: the first key opens it, the window is closed.
        {"notes", "Typed notes", "Typed notes", "Typed notes", kRichText},
        // A picture or a document comes from a file or the clipboard: keys leave it as it was.
        {"photo", "x", nullptr, ""},
        {"id_scan", "x", nullptr, ""},
        {"document", "x", nullptr, ""}}},
      {"people header, form",
       kPeople,
       "person_key",
       2,
       nullptr,
       0,
       true,
       "person",
       "person_key",
       {{"person_kind", "C", "C"},
        {"last_name", "Typedlast", "Typedlast"},
        {"first_name", "Formy", "Formy"},
        {"email", "typed@example.com", "typed@example.com"},
        {"phone", "3125550199", "(312) 555-0199", "(312) 555-0199"},
        {"badge", "cd5678", "CD-5678", "CD-5678"},
        {"file_mode", "644", "420", "420"},
        // Typing goes after the stored notes, which keep their formatting.
        {"notes", " Typed in the form",
         "Client has agreed to the terms.\nNext meeting: after the hearing.\nSend the engagement letter\nCollect "
         "the signed copy Typed in the form",
         nullptr, kRichText}}},
      {"people matters",
       kPeople,
       "person_key",
       2,
       "People Matters Tab",
       0,
       false,
       "matter",
       "matter_key",
       {{"matter_number", "M-TYPED-30", "M-TYPED-30"}, {"matter_name", "Typed lease", "Typed lease"}}},
      {"calendar header, table",
       kCalendar,
       "calendar_event_key",
       9,
       nullptr,
       0,
       false,
       "calendar_event",
       "calendar_event_key",
       {{"event_date", "8/9/15", "8/9/2015", "42225"},
        {"event_time", "12:30", "12:30"},
        {"event_text", "Typed hearing", "Typed hearing"},
        {"responsible_key", "Harlow", "2", "2"},
        // The matter's Calendar tab above has unticked this event already: Space ticks it again.
        {"done", " ", "Y", "Y"}}},
      {"calendar header, form",
       kCalendar,
       "calendar_event_key",
       10,
       nullptr,
       0,
       true,
       "calendar_event",
       "calendar_event_key",
       {{"event_date", "9/10/15", "9/10/2015", "42257"},
        {"event_time", "13:45", "13:45"},
        {"event_text", "Typed in the form", "Typed in the form"},
        {"responsible_key", "Whitfield", "1", "1"}}},
      {"entity header, table",
       kEntities,
       "person_key",
       2,
       nullptr,
       0,
       false,
       "person",
       "person_key",
       {{"last_name", "Typedent", "Typedent"},
        {"first_name", "Enty", "Enty"},
        {"prefix", "Mrs.", "Mrs."},
        {"middle_name", "Q", "Q"},
        {"suffix", "Jr.", "Jr."},
        {"title", "Dr.", "Dr."},
        {"sex", "F", "F"},
        {"person_company", "P", "P"},
        {"name_soundex", "T235", "T135", "T235"},
        {"object_type_key", "1", "1"},
        // A person's name is composed from the parts: it takes no typing.
        {"name", "Typed", "Typedent, Enty Q., Jr.", nullptr, kNoTyping}}},
      {"entity header, form",
       kEntities,
       "person_key",
       3,
       nullptr,
       0,
       true,
       "person",
       "person_key",
       {{"last_name", "Formlast", "Formlast"},
        {"first_name", "Formfirst", "Formfirst"},
        {"prefix", "Mr.", "Mr."},
        {"middle_name", "R", "R"},
        {"suffix", "Sr.", "Sr."},
        {"title", "Prof.", "Prof."},
        {"sex", "M", "M"},
        {"object_type_key", "2", "2"},
        {"name", "Typed", "Formlast, Formfirst R., Sr.", nullptr, kNoTyping}}},
      // A company's name is typed; the entity becomes a company.
      {"entity header, company, table",
       kEntities,
       "person_key",
       119,
       nullptr,
       0,
       false,
       "person",
       "person_key",
       {{"name", "Typed Holdings", "Typed Holdings"}},
       nullptr,
       {{"select count(*) from person where person_key = 119 and person_company = 'C'", "1"}}},
      {"entity header, company, form",
       kEntities,
       "person_key",
       118,
       nullptr,
       0,
       true,
       "person",
       "person_key",
       {{"name", "Typed in the form Ltd", "Typed in the form Ltd"}},
       nullptr,
       {{"select count(*) from person where person_key = 118 and person_company = 'C'", "1"}}},
      {"new entity relation",
       kEntities,
       "person_key",
       5,
       "Entity Relations Tab",
       -1,
       false,
       "Relation",
       "relation_key",
       // The save numbers a new row's key: the key cell takes no typing there.
       {{"relation_key", "77", nullptr, nullptr, kNoTyping},
        {"object2_key", "2", "2"},
        {"object2_kind", "1", "1"},
        {"relation_type_key", "1", "1"}},
       "OK",
       {{"select count(*) from Relation where object1_key = 5 and object1_kind = 1", "1"},
        {"select count(*) from Phone where primary_relation_key = 5 and primary_relation_kind = 1", "1"},
        {"select count(*) from Address where primary_relation_key = 5 and primary_relation_kind = 1", "1"}}},
      // A row's key is its identity: typed over, the save refuses the row and says why.
      {"entity address key",
       kEntities,
       "person_key",
       2,
       "Entity Addresses Tab",
       0,
       false,
       "Address",
       "address_key",
       {{"address_key", "901", nullptr}},
       nullptr,
       {},
       "The primary key field (address_key) cannot be modified.",
       true},
      {"entity phone key",
       kEntities,
       "person_key",
       2,
       "Entity Phones Tab",
       0,
       false,
       "Phone",
       "phone_key",
       {{"phone_key", "902", nullptr}},
       nullptr,
       {},
       "The primary key field (phone_key) cannot be modified.",
       true},
      // The relation "new entity relation" stored.
      {"entity relation key",
       kEntities,
       "person_key",
       5,
       "Entity Relations Tab",
       0,
       false,
       "Relation",
       "relation_key",
       {{"relation_key", "907", nullptr}},
       nullptr,
       {},
       "The primary key field (relation_key) cannot be modified.",
       true},
      {"entity tickler key",
       kEntities,
       "person_key",
       2,
       "Entity Tickler Tab",
       0,
       false,
       "EntityTicklerEvent",
       "tickler_event_key",
       {{"tickler_event_key", "903", nullptr}},
       nullptr,
       {},
       "The primary key field (tickler_event_key) cannot be modified.",
       true},
      {"entity calendar view key",
       kEntities,
       "person_key",
       2,
       "Entity Calendar View Tab",
       0,
       false,
       "TicklerEvent",
       "tickler_event_key",
       {{"tickler_event_key", "904", nullptr}},
       nullptr,
       {},
       "The primary key field (tickler_event_key) cannot be modified.",
       true},
      {"entity bookmark key",
       kEntities,
       "person_key",
       2,
       "Entity Bookmarks Tab",
       0,
       false,
       "Bookmark",
       "bookmark_key",
       {{"bookmark_key", "905", nullptr}},
       nullptr,
       {},
       "The primary key field (bookmark_key) cannot be modified.",
       true},
      {"entity document key",
       kEntities,
       "person_key",
       2,
       "Entity Documents Tab",
       0,
       false,
       "ObjectDocument",
       "document_key",
       {{"document_key", "906", nullptr}},
       nullptr,
       {},
       "The primary key field (document_key) cannot be modified.",
       true},
      {"component key",
       kComponents,
       "component_key",
       1402,
       nullptr,
       0,
       false,
       "Component",
       "component_key",
       {{"component_key", "1499", nullptr}},
       nullptr,
       {},
       "The primary key field (component_key) cannot be modified.",
       true},
      {"entity address, table",
       kEntities,
       "person_key",
       2,
       "Entity Addresses Tab",
       0,
       false,
       "Address",
       "address_key",
       {{"code", "99999", "99999"},
        {"city", "Springfield", "Springfield"},
        {"state", "OR", "OR"},
        {"county", "Lane", "Lane"},
        {"country_key", "234", "234"},
        {"name", "Office", "Office"},
        {"object_type_key", "12", "12"},
        {"status_flag", "0", "0"},
        {"country", "Canada", "Canada"},
        {"professional_flag", "Y", "Y"},
        {"personal_flag", "N", "N"},
        {"primary_relation_flag", "N", "N"}}},
      {"entity address, form",
       kEntities,
       "person_key",
       2,
       "Entity Addresses Tab",
       0,
       true,
       "Address",
       "address_key",
       {{"city", "Shelbyville", "Shelbyville"},
        {"state", "KY", "KY"},
        {"name", "Form office", "Form office"},
        {"primary_relation_key", "3", "3"}}},
      {"entity phone",
       kEntities,
       "person_key",
       2,
       "Entity Phones Tab",
       0,
       false,
       "Phone",
       "phone_key",
       {{"name", "555-0199", "555-0199"}, {"object_type_key", "22", "22"}, {"status_flag", "0", "0"}}},
      {"entity phone, form",
       kEntities,
       "person_key",
       3,
       "Entity Phones Tab",
       0,
       true,
       "Phone",
       "phone_key",
       {{"name", "555-0303", "555-0303"}, {"object_type_key", "22", "22"}, {"primary_relation_key", "4", "4"}}},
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
      {"entity tickler, table",
       kEntities,
       "person_key",
       2,
       "Entity Tickler Tab",
       0,
       false,
       "EntityTicklerEvent",
       "tickler_event_key",
       {{"event_text", "Typed reminder", "Typed reminder"}}},
      {"entity tickler, form",
       kEntities,
       "person_key",
       2,
       "Entity Tickler Tab",
       1,
       true,
       "EntityTicklerEvent",
       "tickler_event_key",
       {{"event_text", "Typed in the form", "Typed in the form"}}},
      {"entity calendar view, table",
       kEntities,
       "person_key",
       2,
       "Entity Calendar View Tab",
       0,
       false,
       "TicklerEvent",
       "tickler_event_key",
       {{"object_status_key", "Pending", "5", "5"},
        {"object_type_key", "Memorandum", "2", "2"},
        {"warning_number", "3", "3"},
        {"warning_units", "days", "days"},
        {"assigned_entity_key", "2", "2"},
        {"priority", "1", "1"},
        {"name", "Typed deadline", "Typed deadline"}}},
      // The tickler events' dates and times, typed into the calendar field with four-digit years
      // and the time after a blank; the tickler grid runs its after-field routines on the date,
      // the type and the warning.
      {"entity tickler dates and warnings, table",
       kEntities,
       "person_key",
       2,
       "Entity Tickler Tab",
       0,
       false,
       "EntityTicklerEvent",
       "tickler_event_key",
       {{"date_time", "3/4/2027 9:30", "3/4/2027 9:30:00 AM", "46450.3958333333"},
        {"object_type_key", "32", "32"},
        {"warning_number", "3", "3"},
        {"warning_units", "weeks", "weeks"}}},
      {"entity tickler dates and warnings, form",
       kEntities,
       "person_key",
       2,
       "Entity Tickler Tab",
       1,
       true,
       "EntityTicklerEvent",
       "tickler_event_key",
       {{"date_time", "12/31/2027 4:45 p", "12/31/2027 4:45:00 PM", "*"},
        {"object_type_key", "31", "31"},
        {"warning_number", "10", "10"},
        {"warning_units", "days", "days"}}},
      {"entity calendar view dates, table",
       kEntities,
       "person_key",
       2,
       "Entity Calendar View Tab",
       0,
       false,
       "TicklerEvent",
       "tickler_event_key",
       {{"date_time", "12/8/2026 9:30:00 AM", "12/8/2026 9:30:00 AM", "46364.3958333333"},
        {"to_date_time", "12/10/2026 5:00 p", "12/10/2026 5:00:00 PM", "46366.7083333333"}}},
      {"entity bookmark, table",
       kEntities,
       "person_key",
       2,
       "Entity Bookmarks Tab",
       0,
       false,
       "Bookmark",
       "bookmark_key",
       {{"url", "https://typed.example.org/", "https://typed.example.org/"},
        {"description", "Typed bookmark", "Typed bookmark"}}},
      {"entity documents",
       kEntities,
       "person_key",
       2,
       "Entity Documents Tab",
       0,
       false,
       "ObjectDocument",
       "document_key",
       {{"description", "Typed document", "Typed document"},
        {"ole_class", "text/markdown", "text/markdown"},
        {"ole_object", "x", nullptr, "*"}}},
      {"party roles header, table",
       kPartyRoles,
       "matter_party_key",
       5,
       nullptr,
       0,
       false,
       "matter_party",
       "matter_party_key",
       {{"person_key", "Northwind", "101", "101"}, {"party_role", "Counsel", "Counsel"}}},
      {"party roles header, form",
       kPartyRoles,
       "matter_party_key",
       6,
       nullptr,
       0,
       true,
       "matter_party",
       "matter_party_key",
       {{"person_key", "Cobalt", "113", "113"}, {"party_role", "Witness", "Witness"}}},
      {"components header, table",
       kComponents,
       "component_key",
       1402,
       nullptr,
       0,
       false,
       "Component",
       "component_key",
       {{"component_name", "Typed item", "Typed item"},
        {"inherited_component_key", "1401", "1401"},
        {"component_type_key", "8", "8"}}},
      {"components header, form",
       kComponents,
       "component_key",
       1401,
       nullptr,
       0,
       true,
       "Component",
       "component_key",
       {{"component_name", "Typed in the form", "Typed in the form"}, {"inherited_component_key", "0", "0"}}},
      {"component properties",
       kComponents,
       "component_key",
       1100,
       "CompWS Properties Tab",
       0,
       false,
       "ComponentProperty",
       "component_property_key",
       {{"property_key", "211", "211"}, {"property_value", "Typed caption", "Typed caption"}}},
  };
  return rows;
}

TEST_P(TypedValuesTest, TypedValuesReachTheDatabase) {
  for (const TTypedRow& row : TypedRows()) try {
      SCOPED_TRACE(row.name);
      testing_support::TMessageBoxes boxes;
      const std::size_t errors_before = errors_.shown.size();
      std::string key;
      std::vector<std::string> before;  // of a stored row, each typed column's value
      const bool refused = row.refusal != nullptr;
      {
        TDataGrid& grid = OpenOn(row);
        if (HasFatalFailure()) continue;
        const TGMDisplayMode display = row.detail ? dmDetail : dmTabular;
        if (grid.GetDisplayMode() != display) {
          grid.SetDisplayMode(display);
          FlushEvents();
        }
        if (grid.GetDisplayMode() != display) {
          ADD_FAILURE() << "the grid does not take the display";
          continue;
        }
        int record = row.record;
        if (record < 0) {
          grid.SetCurrentRecord(grid.GetRecordCount());
          record = grid.GetRecordCount();
        } else {
          if (record >= grid.GetRecordCount()) {
            ADD_FAILURE() << "no row " << record << " to type into";
            continue;
          }
          grid.SetCurrentRecord(record);
          // A stored row is read back by its key, taken before the save: a grid may sort its rows
          // anew once they are saved.
          key = grid.GetCellText(grid.GetColumnIndex(row.key_column), record);
          for (const TTyped& typed : row.values) before.push_back(Stored(ColumnOfRow(row, typed.column, key)));
        }
        if (row.answer)
          testing_support::AnswerNextModal({row.answer, [](QWidget* dialog) {
                                              for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
                                                box->setChecked(true);
                                            }});
        for (const TTyped& typed : row.values) {
          SCOPED_TRACE(typed.column);
          const int col = grid.GetColumnIndex(typed.column);
          if (col < 0) {
            ADD_FAILURE() << "no such column";
            continue;
          }
          // A Tab out of the table's last column moves on to the trailing new row: the next column
          // is typed on the record again.
          if (row.record >= 0 && !row.detail && grid.GetCurrentRecord() < 0) grid.SetCurrentRecord(record);
          TypeInto(grid, col, typed.keys, typed.shown, row.detail, typed.takes, false, typed.menu);
        }
        const std::string rows_before = Stored(std::string("select count(*) from ") + row.table);
        TMessage save{CommandMessage(cmd::RecordsSaveData), 0, 0};
        set_->Dispatch(save);
        FlushEvents();
        if (refused) {
          // The person is told why; a save that refuses keeps what was typed to be mended or undone.
          bool told = false;
          for (const std::string& box : boxes.shown) told = told || box.find(row.refusal) != std::string::npos;
          for (std::size_t i = errors_before; i < errors_.shown.size(); ++i)
            told = told || errors_.shown[i].find(row.refusal) != std::string::npos;
          EXPECT_TRUE(told) << "the reason: " << row.refusal;
          EXPECT_EQ(set_->GetDirty(), row.save_refuses) << "a refused save keeps the typed value";
        } else {
          EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown.front());
          EXPECT_FALSE(set_->GetDirty()) << "everything typed was saved";
        }
        if (row.record < 0) {
          // A new row is read back by the key the save gave it (which need not be the table's
          // highest: rows of the demo may hold higher keys).
          EXPECT_EQ(std::stoi(Stored(std::string("select count(*) from ") + row.table)), std::stoi(rows_before) + 1)
              << "one new row";
          key = grid.GetCellText(grid.GetColumnIndex(row.key_column), grid.GetCurrentRecord());
        }
        if (key.empty()) {
          ADD_FAILURE() << "the saved row has no key";
          continue;
        }
      }
      Close();
      // The People notebook's phone field has no icon here (the program's resources are not this
      // test's); a refused save reports its reason; every other report is a failure.
      for (std::size_t i = errors_before; i < errors_.shown.size(); ++i) {
        const std::string& error = errors_.shown[i];
        if (error.rfind("TMaskEditWithBtn.SetIcon:", 0) == 0) continue;
        if (refused && (error.find(row.refusal) != std::string::npos ||
                        error.find("That record is no longer there!") != std::string::npos))
          continue;
        ADD_FAILURE() << error;
      }
      for (std::size_t n = 0; n < row.values.size(); ++n) {
        const TTyped& typed = row.values[n];
        const std::string stored = Stored(ColumnOfRow(row, typed.column, key));
        if (row.record < 0 && typed.takes == kNoTyping) {
          EXPECT_EQ(stored, key) << typed.column << ": the number the save gave, as the cell shows it";
          EXPECT_NE(stored, typed.keys) << typed.column;
        } else if (refused || !typed.stored)
          EXPECT_EQ(stored, before.at(n)) << typed.column << ": unchanged";
        else
          EXPECT_EQ(typed.takes == kRichText ? PlainText(stored) : stored, typed.stored) << typed.column;
      }
      for (const auto& [sql, expected] : row.checks) EXPECT_EQ(Stored(sql), expected) << sql;
    } catch (const std::exception& e) {
      ADD_FAILURE() << row.name << ": " << e.what();
    }
}

// A matter its user may read and not change (matter 5 for JOkafor, whose Attorneys group has only
// the read right): the header and its form open the record read-only, the keys change nothing and
// Save Data writes nothing.
TEST_P(TypedValuesTest, KeysTypedIntoAMatterTheUserMayOnlyReadChangeNothing) {
  // The session acts as the demo user: the login resolved as at a real login with the
  // database's own login names.
  ASSERT_NE(Session().ConfigDatabase(), nullptr);
  Session().ConfigDatabase()->SetAuthentication(authDatabase);
  Session().SetLoginName("jokafor");
  ASSERT_NE(Session().SystemComponentObject(), nullptr);
  Session().SystemComponentObject()->ResolveLogin();
  ASSERT_GT(Session().UserKey(), 0);
  const std::string name_before = Stored("select matter_name from matter where matter_key = 5");
  const std::string number_before = Stored("select matter_number from matter where matter_key = 5");
  for (const bool detail : {false, true}) {
    SCOPED_TRACE(detail ? "the form" : "the table");
    testing_support::TMessageBoxes boxes;
    const TTypedRow row{"read-only matter", kMatters, "matter_key", 5, nullptr, 0, detail, "matter", "matter_key", {}};
    TDataGrid& grid = OpenOn(row);
    ASSERT_EQ(grid.GetRecordCount(), 1) << "JOkafor reads matter 5";
    EXPECT_EQ(grid.Dataset()->GetPermissions(0), 1) << "read, not change";
    grid.SetDisplayMode(detail ? dmDetail : dmTabular);
    FlushEvents();
    for (const char* column : {"matter_name", "matter_number"}) {
      SCOPED_TRACE(column);
      const int col = grid.GetColumnIndex(column);
      ASSERT_GE(col, 0);
      const std::string shown = grid.GetCellText(col, 0);
      if (detail) {
        auto* editor = dynamic_cast<IGridEditor*>(grid.DisplayColumnEntry(col).Column->Editor());
        QWidget* field = editor ? editor->EditorWidget() : nullptr;
        ASSERT_NE(field, nullptr);
        field->setFocus();
        FlushEvents();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_End);
        QTest::keyClicks(focused, "Typed");
        QTest::keyClick(focused, Qt::Key_Tab);
      } else {
        grid.setFocus();
        ASSERT_TRUE(grid.SelectColumn(col + grid.IndicatorOffset));
        QTest::keyClick(&grid, Qt::Key_F2);
        QTest::keyClicks(QApplication::focusWidget(), "Typed");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(grid.Editing());
      }
      FlushEvents();
      EXPECT_EQ(grid.GetCellText(col, 0), shown) << "the keys change nothing";
    }
    EXPECT_FALSE(set_->GetDirty());
    TMessage save{CommandMessage(cmd::RecordsSaveData), 0, 0};
    set_->Dispatch(save);
    FlushEvents();
    EXPECT_FALSE(set_->GetDirty());
    Close();
    EXPECT_EQ(Stored("select matter_name from matter where matter_key = 5"), name_before);
    EXPECT_EQ(Stored("select matter_number from matter where matter_key = 5"), number_before);
  }
}

// Keys typed into a record form the moment a field has the focus, before the form has entered the
// field (a fast typist, a key script): they belong to that field all the same, and leaving it
// takes what they say. A dynamic lookup resolves its typed text only when it is entered and left.
TEST_P(TypedValuesTest, KeysTypedIntoAFormFieldBeforeItIsEnteredAreStored) {
  const std::vector<TTyped> values = {{"referred_by_key", "Summit", "108"},
                                      {"firm_key", "DC", "512"},
                                      {"party_role", "Counsel", "Counsel"},
                                      {"copies", "4", "4"}};
  const TTypedRow row{"parties, form, at once", kMatters,           "matter_key", 4, "Parties Tab", 0, true,
                      "matter_party",           "matter_party_key", values};
  testing_support::TMessageBoxes boxes;
  std::string key;
  {
    TDataGrid& grid = OpenOn(row);
    grid.SetDisplayMode(dmDetail);
    FlushEvents();
    ASSERT_EQ(grid.GetDisplayMode(), dmDetail);
    ASSERT_GT(grid.GetRecordCount(), 0);
    grid.SetCurrentRecord(0);
    key = grid.GetCellText(grid.GetColumnIndex(row.key_column), 0);
    for (const TTyped& typed : values) {
      SCOPED_TRACE(typed.column);
      const int col = grid.GetColumnIndex(typed.column);
      ASSERT_GE(col, 0);
      TypeInto(grid, col, typed.keys, nullptr, true, kText, true);
    }
    TMessage save{CommandMessage(cmd::RecordsSaveData), 0, 0};
    set_->Dispatch(save);
    FlushEvents();
    EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown.front());
    EXPECT_FALSE(set_->GetDirty()) << "everything typed was saved";
  }
  Close();
  for (const TTyped& typed : values)
    EXPECT_EQ(Stored(ColumnOfRow(row, typed.column, key)), typed.stored) << typed.column;
}

// What happens to a value typed into each editable column of the demo notebooks. The typed
// outcomes are those of the rows above, which type the column and read it back: kTyped, the
// table holds the value; kRefused, the person is told why and the table keeps its value;
// kKeysIgnored, a picture or a document, which keys do not change. kStored: not typed by a row
// above, the save writes it (its grid has a target column and an update order for its table);
// kCommand: a button, it holds no value.
enum TOutcome { kTyped, kRefused, kKeysIgnored, kStored, kCommand };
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
      {kMatters, nullptr, "client_key", kTyped},             // lookup
      {kMatters, nullptr, "responsible_key", kTyped},        // lookup
      {kMatters, nullptr, "status", kTyped},                 // combo
      {kMatters, nullptr, "open_date", kTyped},              // calendar
      {kMatters, nullptr, "close_date", kTyped},             // calendar
      {kMatters, nullptr, "intake_script", kTyped},          // editor
      {kMatters, nullptr, "priority", kTyped},               // radio
      {kMatters, "Parties Tab", "person_key", kTyped},       // lookup
      {kMatters, "Parties Tab", "party_role", kTyped},       // combo
      {kMatters, "Parties Tab", "hourly_rate", kTyped},      // calculator
      {kMatters, "Parties Tab", "referred_by_key", kTyped},  // lookupdy
      {kMatters, "Parties Tab", "firm_key", kTyped},         // object
      {kMatters, "Parties Tab", "party_order", kTyped},      // order
      {kMatters, "Parties Tab", "copies", kTyped},           // spin
      {kMatters, "Calendar Tab", "event_date", kTyped},      // calendar
      {kMatters, "Calendar Tab", "event_time", kTyped},
      {kMatters, "Calendar Tab", "event_text", kTyped},       // memo
      {kMatters, "Calendar Tab", "responsible_key", kTyped},  // lookup
      {kMatters, "Calendar Tab", "done", kTyped},             // checkmark
      {kMatters, "Documents Tab", "document_name", kTyped},
      {kMatters, "Documents Tab", "category_code", kTyped},  // menu
      {kMatters, "Documents Tab", "web_address", kTyped},    // web
      {kMatters, "Documents Tab", "docs_id", kTyped},        // pcdocs
      {kMatters, "Documents Tab", "is_primary", kRefused},   // primary
      {kMatters, "Documents Tab", "path", kTyped},
      {kMatters, "Documents Tab", "open_button", kCommand},   // fullbutton
      {kMatters, "Documents Tab", "merge_button", kCommand},  // fullbutton
      {kPeople, nullptr, "person_kind", kTyped},              // combo
      {kPeople, nullptr, "last_name", kTyped},
      {kPeople, nullptr, "first_name", kTyped},
      {kPeople, nullptr, "email", kTyped},
      {kPeople, nullptr, "phone", kTyped},           // phone
      {kPeople, nullptr, "badge", kTyped},           // editmask
      {kPeople, nullptr, "file_mode", kTyped},       // octal
      {kPeople, nullptr, "photo", kKeysIgnored},     // image
      {kPeople, nullptr, "id_scan", kKeysIgnored},   // imageold
      {kPeople, nullptr, "notes", kTyped},           // richtext
      {kPeople, nullptr, "document", kKeysIgnored},  // ole
      {kPeople, "People Matters Tab", "matter_number", kTyped},
      {kPeople, "People Matters Tab", "matter_name", kTyped},
      {kCalendar, nullptr, "event_date", kTyped},  // calendar
      {kCalendar, nullptr, "event_time", kTyped},
      {kCalendar, nullptr, "event_text", kTyped},
      {kCalendar, nullptr, "responsible_key", kTyped},  // lookup
      {kCalendar, nullptr, "done", kTyped},             // checkmark
      {kEntities, nullptr, "last_name", kTyped},
      {kEntities, nullptr, "first_name", kTyped},
      {kEntities, nullptr, "name", kTyped},  // a company's; a person's is composed
      {kEntities, nullptr, "prefix", kTyped},
      {kEntities, nullptr, "middle_name", kTyped},
      {kEntities, nullptr, "suffix", kTyped},
      {kEntities, nullptr, "title", kTyped},
      {kEntities, nullptr, "sex", kTyped},
      {kEntities, nullptr, "person_company", kTyped},
      {kEntities, nullptr, "name_soundex", kTyped},
      {kEntities, nullptr, "object_type_key", kTyped},
      {kEntities, "Entity Addresses Tab", "address_key", kRefused},
      {kEntities, "Entity Addresses Tab", "code", kTyped},
      {kEntities, "Entity Addresses Tab", "city", kTyped},
      {kEntities, "Entity Addresses Tab", "state", kTyped},
      {kEntities, "Entity Addresses Tab", "county", kTyped},
      {kEntities, "Entity Addresses Tab", "country_key", kTyped},
      {kEntities, "Entity Addresses Tab", "name", kTyped},
      {kEntities, "Entity Addresses Tab", "primary_relation_key", kTyped},
      {kEntities, "Entity Addresses Tab", "object_type_key", kTyped},
      {kEntities, "Entity Addresses Tab", "status_flag", kTyped},
      {kEntities, "Entity Addresses Tab", "country", kTyped},
      {kEntities, "Entity Addresses Tab", "professional_flag", kTyped},
      {kEntities, "Entity Addresses Tab", "personal_flag", kTyped},
      {kEntities, "Entity Addresses Tab", "primary_relation_flag", kTyped},
      {kEntities, "Entity Phones Tab", "phone_key", kRefused},
      {kEntities, "Entity Phones Tab", "name", kTyped},
      {kEntities, "Entity Phones Tab", "object_type_key", kTyped},
      {kEntities, "Entity Phones Tab", "primary_relation_key", kTyped},
      {kEntities, "Entity Phones Tab", "status_flag", kTyped},
      {kEntities, "Entity Relations Tab", "relation_key", kRefused},  // a new row's is numbered
      {kEntities, "Entity Relations Tab", "object2_key", kTyped},
      {kEntities, "Entity Relations Tab", "object2_kind", kTyped},
      {kEntities, "Entity Relations Tab", "relation_type_key", kTyped},
      {kEntities, "Entity Tickler Tab", "tickler_event_key", kRefused},
      {kEntities, "Entity Tickler Tab", "date_time", kTyped},  // calendar
      {kEntities, "Entity Tickler Tab", "object_type_key", kTyped},
      {kEntities, "Entity Tickler Tab", "warning_number", kTyped},
      {kEntities, "Entity Tickler Tab", "warning_units", kTyped},
      {kEntities, "Entity Tickler Tab", "event_text", kTyped},
      {kEntities, "Entity Calendar View Tab", "tickler_event_key", kRefused},
      {kEntities, "Entity Calendar View Tab", "date_time", kTyped},          // calendar
      {kEntities, "Entity Calendar View Tab", "to_date_time", kTyped},       // calendar
      {kEntities, "Entity Calendar View Tab", "object_status_key", kTyped},  // lookup
      {kEntities, "Entity Calendar View Tab", "object_type_key", kTyped},    // lookup
      {kEntities, "Entity Calendar View Tab", "warning_number", kTyped},
      {kEntities, "Entity Calendar View Tab", "warning_units", kTyped},
      {kEntities, "Entity Calendar View Tab", "assigned_entity_key", kTyped},
      {kEntities, "Entity Calendar View Tab", "priority", kTyped},
      {kEntities, "Entity Calendar View Tab", "name", kTyped},
      {kEntities, "Entity Bookmarks Tab", "bookmark_key", kRefused},
      {kEntities, "Entity Bookmarks Tab", "url", kTyped},
      {kEntities, "Entity Bookmarks Tab", "description", kTyped},
      {kEntities, "Entity Documents Tab", "document_key", kRefused},
      {kEntities, "Entity Documents Tab", "description", kTyped},
      {kEntities, "Entity Documents Tab", "ole_class", kTyped},
      {kEntities, "Entity Documents Tab", "ole_object", kKeysIgnored},  // ole
      {kPartyRoles, nullptr, "person_key", kTyped},                     // lookup
      {kPartyRoles, nullptr, "party_role", kTyped},                     // combo
      {kComponents, nullptr, "component_key", kRefused},
      {kComponents, nullptr, "component_name", kTyped},
      {kComponents, nullptr, "inherited_component_key", kTyped},
      {kComponents, nullptr, "component_type_key", kTyped},
      {kComponents, "CompWS Properties Tab", "property_key", kTyped},
      {kComponents, "CompWS Properties Tab", "property_value", kTyped},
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
        const bool typed_outcome =
            found->second == kTyped || found->second == kRefused || found->second == kKeysIgnored;
        EXPECT_EQ(typed_outcome, typed.count(key) == 1) << key << ": typed by a row above";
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
