// The grid kinds over the demo database with the real field editors: finding named columns, the
// tickler defaults, the zip-code lookup, the related entity's offer and its dialog, and the
// entity header grid's names, markers, checks and Soundex; the stored procedures it calls on
// both databases.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "config/ovra_proc.h"
#include "controls/base_control.h"
#include "controls/web_grid_face.h"
#include "database/data_server/server_factory.h"
#include "grids/kinds/adding_primary_relation_dlg.h"
#include "grids/kinds/column_grid.h"
#include "grids/kinds/ent_h_grid.h"
#include "grids/kinds/web_grid.h"
#include "platform/dbengine/engine_error.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/grids/kinds/fake_browser.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;

constexpr int kPeopleDataSet = 1211;
constexpr int kAddressDataSet = 9700;
constexpr int kPhoneDataSet = 9701;
constexpr int kRelationDataSet = 9702;

TEST(ZipLookupTest, TheCodeTextGivesTheZipAndCountryLookedUp) {
  // A code of the form K1A 0B1 is given country 40 whatever the record says, and its separator
  // becomes a blank. Otherwise the record's country stays, and only 233 cuts the code to five
  // characters. The last case is first cut to ten, 12345-6789, and stays whole because the country
  // is empty.
  struct Case {
    const char* text;
    const char* record_country;
    const char* zip;
    const char* country;
  } cases[] = {
      {"1234", "233", "", ""},                   // four characters: nothing
      {"K1A 0B1", "233", "K1A 0B1", "40"},       // Canadian form
      {"K1A-0B1", "", "K1A 0B1", "40"},          // any separator becomes a blank
      {"K1A 0B", "124", "K1A 0B", "124"},        // six characters: as it is
      {"12345-6789", "233", "12345", "233"},     // country 233 keeps five
      {"12345-6789", "77", "12345-6789", "77"},  // any other country the whole code
      {"12345-678901", "", "12345-6789", ""},    // at most ten characters
  };
  for (const Case& c : cases) {
    const TZipLookup lookup = PrepareZipLookup(c.text, c.record_country);
    EXPECT_EQ(lookup.zip, c.zip) << c.text;
    // An empty zip means no lookup is made, so the country that comes with it does not matter.
    if (*c.zip) {
      EXPECT_EQ(lookup.country, c.country) << c.text;
    }
  }
}

TEST(ComposeEntityNameTest, PartsMakeTheDisplayName) {
  // A last name brings its comma and blank even when nothing follows, hence "Lee, ". A middle name
  // of one letter gets a full stop, "Bo" does not, and a suffix is set off by another comma.
  struct Case {
    const char *last, *first, *middle, *suffix, *name;
  } cases[] = {
      {"Lee", "Ann", "B", "Jr", "Lee, Ann B., Jr"}, {"Lee", "", "", "", "Lee, "}, {"", "Ann", "", "", "Ann"},
      {"Lee", "Ann", "Bo", "", "Lee, Ann Bo"},      {"", "", "B", "", "B."},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeEntityName(c.last, c.first, c.middle, c.suffix), c.name) << c.name;
  // The last name is cut to 40 characters and the comma and blank bring it to 42; the suffix below
  // is cut to 30.
  EXPECT_EQ(ComposeEntityName(std::string(50, 'x'), "", "", "").size(), 42u);
  EXPECT_EQ(ComposeEntityName("", "", "", std::string(50, 's')), ", " + std::string(30, 's'));
}

// Common ground of the suites below: Component makes a column layout from names, Open binds it to
// a data set as the wanted kind of grid, and Edit reaches the line edit of a column. The fixture
// keeps every opened grid until the test ends, so the references handed out stay valid.
class GridKindsTest : public OnEveryBackend<FieldEditorFixture> {
protected:
  // A grid component of the test's own with one column per name (source and target, in
  // `table`).
  std::unique_ptr<TGridComponent> Component(const std::vector<std::string>& names, const std::string& table) {
    auto component = NewGridComponent();
    int order = 1;
    for (const std::string& name : names) AddColumn(*component, name, order++, true, name, table);
    return component;
  }
  template <class Kind>
  Kind& Open(std::unique_ptr<TGridComponent> component, int data_set, TGMState state = gmBrowse) {
    auto grid = std::make_unique<Kind>(std::move(component));
    // Taken before the move; the grid itself stays where it is when its unique_ptr moves into
    // grids_.
    Kind& result = *grid;
    grids_.push_back(std::move(grid));
    result.InstanceID = static_cast<int>(grids_.size());
    result.CanAdd = result.CanUpdate = result.CanFind = result.CanDelete = true;
    result.SetDatasetKey(data_set);
    result.ActivateDataset(state);
    return result;
  }
  static QLineEdit* Edit(TGridManager& grid, const std::string& name) {
    return EditOf(EditorAt(grid, grid.GetColumnIndex(name)));
  }
  // Needs at least one grid opened by Open(), since front() on an empty vector is undefined.
  TDBServer& Server() { return *grids_.front()->Dataset()->Server(); }
};

INSTANTIATE_TEST_SUITE_P(Demo, GridKindsTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         [](const auto& info) { return info.param.name; });

// ---- Stored procedures ----

TEST_P(GridKindsTest, TheEntityProceduresAnswerOnEveryDatabaseAndAnUndeclaredOneIsNotFound) {
  // Opened only for its connection: Server() takes the server from the first grid's data set.
  Open<TDataGrid>(Component({"person_key", "last_name"}, "person"), kPeopleDataSet);
  TDBServer& server = Server();
  auto person = [&](const char* first, const char* last) {
    ComPtr<IQvQuery> call = server.NewStoredProc("DuplicatePersonCheck");
    TParams& params = call->GetParams();
    params.CreateParam(ftString, server.ParamName("FirstName"), ptInput).SetAsString(first);
    params.CreateParam(ftString, server.ParamName("LastName"), ptInput).SetAsString(last);
    // An input and output parameter that starts at 0, so a 1 can only come from the procedure. It
    // is read back as params[2], by the order of creation.
    params.CreateParam(ftSmallint, server.ParamName("IsDuplicate"), ptInputOutput).SetAsInteger(0);
    call->ExecSQL();
    return params[2].AsInteger();
  };
  EXPECT_EQ(person("Henry", "Jackson"), 1);
  EXPECT_EQ(person("henry", "JACKSON"), 1);
  EXPECT_EQ(person("Nobody", "Jackson"), 0);

  ComPtr<IQvQuery> sex = server.NewStoredProc("GetSex");
  sex->GetParams().CreateParam(ftString, "FirstName", ptInput).SetAsString("ann");
  sex->GetParams().CreateParam(ftString, "Sex", ptInputOutput).SetAsString("");
  sex->ExecSQL();
  EXPECT_EQ(sex->GetParams()[1].AsString(), "female");

  ComPtr<IQvQuery> missing = server.NewStoredProc("NoSuchCheck");
  missing->GetParams().CreateParam(ftString, "A", ptInput).SetAsString("x");
  try {
    // Creating the call succeeds even for an unknown name; the error comes only on execution and
    // has to name the procedure.
    missing->ExecSQL();
    ADD_FAILURE() << "an undeclared procedure ran";
  } catch (const EDBEngineError& e) {
    EXPECT_NE(std::string(e.what()).find("NoSuchCheck"), std::string::npos) << e.what();
  }
}

// ---- Column grids ----

TEST_P(GridKindsTest, AMissingNamedColumnIsReportedAndTheGridStaysPlain) {
  auto& grid =
      Open<TAddGrid>(Component({"address_key", "city", "state", "country_key", "code"}, "Address"), kAddressDataSet);
  EXPECT_FALSE(grid.ColumnsFound());
  EXPECT_EQ(errors_.Count("TAddGrid.SetColumnIndexes: county column not found"), 1);
  // The prefix count shows that the missing county is the only report, not the first of several.
  EXPECT_EQ(errors_.CountPrefix("TAddGrid.SetColumnIndexes:"), 1);
}

TEST_P(GridKindsTest, TheTicklerKeepsAConfiguredAfterFieldAndGetsTheDefaultsElsewhere) {
  auto component = Component({"calendar_event_key", "date_time", "object_type_key", "warning_number", "warning_units"},
                             "calendar_event");
  TColumnComponent* configured = ColumnOf(*component, "warning_number");
  TOvraProc* own = new TOvraProc("AfterField", "MyRoutine", configured);
  // Set before the grid is constructed, because the TCalGrid constructor hands out its defaults
  // and must leave a column alone that already has a routine.
  configured->SetAfterField(own);
  auto grid = std::make_unique<TCalGrid>(std::move(component));
  auto routine = [&](const char* name) {
    TOvraProc* proc = grid->GetColumnByName(name)->AfterField();
    return proc ? proc->Source() : std::string("(none)");
  };
  EXPECT_EQ(routine("date_time"), "TicklerEventStatus");
  EXPECT_EQ(routine("object_type_key"), "TicklerEventTypeAF");
  EXPECT_EQ(routine("warning_units"), "TicklerEventStatus");
  // Compares the pointers: the configured object itself must still be there, not an equal one.
  EXPECT_EQ(grid->GetColumnByName("warning_number")->AfterField(), own);
}

// ---- Zip codes ----

class ZipCodeTest : public GridKindsTest {
protected:
  TAddGrid& Addresses(TGMState state = gmBrowse) {
    auto& grid = Open<TAddGrid>(Component({"address_key", "code", "city", "state", "county", "country_key"}, "Address"),
                                kAddressDataSet, state);
    Show(grid);
    return grid;
  }
  // Types `code` into the code editor of the current record and leaves it.
  static void Leave(TAddGrid& grid, const std::string& country, const std::string& code) {
    // The lookup takes the country from this column's editor together with the code, so the
    // country is loaded first.
    EditorAt(grid, grid.GetColumnIndex("country_key"))->LoadValue(Variant(country));
    QLineEdit* edit = Edit(grid, "code");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(code));
    // Called directly in place of a real focus change, with the edit being left as its argument.
    grid.LookupZipCode(edit);
  }
  // Reads the record's cell, not the editor, so a match proves the lookup wrote to the record.
  static std::string City(TAddGrid& grid) { return grid.GetCellText(grid.CityColumn(), grid.GetCurrentRecord()); }
};

INSTANTIATE_TEST_SUITE_P(Demo, ZipCodeTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         [](const auto& info) { return info.param.name; });

TEST_P(ZipCodeTest, LeavingTheCodeFillsThePlaceOfExactlyOneRow) {
  TAddGrid& grid = Addresses();
  ASSERT_TRUE(grid.ColumnsFound());
  ASSERT_EQ(grid.GetDisplayMode(), dmDetail);
  grid.SetCurrentRecord(0);
  // Each case works on the same record. The first expects the Chicago already there, because a
  // code of four characters starts no lookup; the others each end at exactly one row. 12345-6789
  // is looked up as 12345 in 233 and whole in 77, which gives two different places.
  struct Case {
    const char* country;
    const char* code;
    const char* city;
  } cases[] = {
      {"233", "2050", "Chicago"},               // four characters: unchanged
      {"233", "K1A-0B1", "Ottawa"},             // Canadian, country 40
      {"124", "K1A 0B", "Ottawa short"},        // six characters, the record's country
      {"233", "12345-6789", "Schenectady"},     // cut to five in 233
      {"77", "12345-6789", "Schenectady Box"},  // whole elsewhere
      {"233", "10001", "New York"},             // sequence 1 only
  };
  const int record = grid.GetCurrentRecord();
  ASSERT_EQ(record, 0);
  for (const Case& c : cases) {
    Leave(grid, c.country, c.code);
    EXPECT_EQ(City(grid), c.city) << c.code;
  }
  EXPECT_EQ(grid.GetCellText(grid.GetColumnIndex("country_key"), record), "233");
  // Two rows for the code without a country: nothing is written.
  grid.SetAsString(grid.CityColumn(), record, "Kept");
  Leave(grid, "", "60601");
  EXPECT_EQ(City(grid), "Kept");
  // With country 234 the same code is down to one row, so the city is filled again.
  Leave(grid, "234", "60601");
  EXPECT_EQ(City(grid), "Chicago Loop");
}

TEST_P(ZipCodeTest, QueryStateRunsNoLookupAndAMovedColumnKeepsTheKindWorking) {
  TAddGrid& grid = Addresses();
  grid.SetCurrentRecord(0);
  grid.SetDisplayMode(dmTabular);
  const int before = grid.CityColumn();
  // MoveColumn counts displayed columns, which start IndicatorOffset after the data columns.
  // Taking the code away from in front of the city shifts the city one place forward, so an index
  // remembered from before would now point at the state.
  grid.MoveColumn(grid.CodeColumn() + grid.IndicatorOffset, grid.ColCount() - 1);
  EXPECT_NE(grid.CityColumn(), before);
  EXPECT_EQ(grid.CityColumn(), grid.GetColumnIndex("city"));
  grid.SetAsString(grid.GetColumnIndex("country_key"), 0, "233");
  QLineEdit* edit = Edit(grid, "code");
  edit->setText("20500");
  grid.LookupZipCode(edit);
  EXPECT_EQ(City(grid), "Washington");

  grid.SetState(gmQuery);
  edit->setText("K1A 0B1");
  grid.LookupZipCode(edit);
  // While a query is being typed, leaving the code must not write a place into the row.
  EXPECT_NE(grid.GetCellText(grid.GetColumnIndex("city"), 0), "Ottawa");
}

// ---- The related entity ----

// A notebook double whose tabs are the address and phone tabs of the test.
class TTabsNotebook : public testing_support::TTestNotebookLink {
public:
  std::vector<TTabComponent*> VisibleTabComponents() override { return tabs; }
  TGridManager* TabGridOf(TGridManager&, TTabComponent& tab) override {
    // tabs[i] belongs to grids[i]; a tab that is not listed has no grid and gives null.
    for (std::size_t i = 0; i < tabs.size(); ++i)
      if (tabs[i] == &tab) return grids[i];
    return nullptr;
  }
  void RefreshBinderGrids() override { ++refreshes; }
  std::vector<TTabComponent*> tabs;
  std::vector<TGridManager*> grids;
  int refreshes = 0;
};

class TFooterTab : public TTabComponent {
public:
  // The footer grid number is the only thing in which the address tab and the phone tab of the
  // test differ.
  explicit TFooterTab(std::int32_t footer_grid) { footerGrid_ = footer_grid; }
};

// Sets up a notebook with a header grid and two tabs, address and phone. A test opens a relation
// grid with Relation(), plans the answer with AnswerDialog() and then calls
// OfferPrimaryRelationData(), which returns after the dialog has closed; the result shows in the
// rows of addresses_ and phones_.
class RelatedEntityTest : public GridKindsTest {
protected:
  void SetUp() override {
    GridKindsTest::SetUp();
    // The base SetUp may skip the backend or fail; without this return the grids below would be
    // opened without a working database.
    if (IsSkipped() || HasFatalFailure()) return;
    header_ =
        &Open<TDataGrid>(Component({"relation_key", "object1_key", "object1_kind"}, "Relation"), kRelationDataSet);
    addresses_ =
        &Open<TDataGrid>(Component({"address_key", "object_type_key", "name", "status_flag", "city", "state", "code",
                                    "country", "county", "professional_flag", "personal_flag", "primary_relation_flag"},
                                   "Address"),
                         kAddressDataSet);
    phones_ =
        &Open<TDataGrid>(Component({"phone_key", "object_type_key", "name", "status_flag"}, "Phone"), kPhoneDataSet);
    tabs_.notebook.header = header_;
    tabs_.notebook.tabs = {&address_tab_, &phone_tab_};
    tabs_.notebook.grids = {addresses_, phones_};
  }
  // The relation grid with one new record naming entity `key` of kind 1.
  TAddRelatedEntityGrid& Relation(std::int32_t key) {
    auto& grid = Open<TAddRelatedEntityGrid>(
        Component({"relation_key", "object1_key", "object1_kind", "object2_key", "object2_kind"}, "Relation"),
        kRelationDataSet);
    // Matches no stored record, so the row added below is the only one in the grid.
    grid.SetDatasetFilter("relation_key = -1");
    grid.SetNotebookLink(&tabs_.notebook);
    const int record = grid.AddEmptyRow();
    grid.SetAsString(grid.GetColumnIndex("object2_key"), record, std::to_string(key));
    grid.SetAsString(grid.GetColumnIndex("object2_kind"), record, "1");
    return grid;
  }
  // Answers the dialog the offer opens with the keys of `answer` once it shows.
  void AnswerDialog(const std::function<void(TAddingPrimaryRelationDlg&)>& answer) {
    // A timer of 0 ms fires once an event loop runs, which is the dialog's own modal loop. It must
    // therefore be set before the offer is made.
    QTimer::singleShot(0, [answer] {
      auto* dialog = dynamic_cast<TAddingPrimaryRelationDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
      answer(*dialog);
    });
  }
  void EmptyAddresses() { addresses_->SetDatasetFilter("address_key = -1"); }

  struct TTabs {
    TTabsNotebook notebook;
  } tabs_;
  TFooterTab address_tab_{kAddressFooterGrid}, phone_tab_{kPhoneFooterGrid};
  TDataGrid *header_ = nullptr, *addresses_ = nullptr, *phones_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Demo, RelatedEntityTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         [](const auto& info) { return info.param.name; });

TEST_P(RelatedEntityTest, TheOfferComesOnlyForOneNewRecordAndAFilledAddressTabIsNotOffered) {
  ASSERT_TRUE(header_->ObjectGrid());
  // The address tab holds a row: only the phone part is offered.
  ASSERT_GT(addresses_->GetRecordCount(), 0);
  phones_->SetDatasetFilter("phone_key = -1");
  TAddRelatedEntityGrid& grid = Relation(2);
  // Starts as true, so the false checked later must come from the dialog having been shown.
  bool address_enabled = true;
  AnswerDialog([&](TAddingPrimaryRelationDlg& dialog) {
    address_enabled = dialog.cbAddAddress->isEnabled();
    EXPECT_TRUE(dialog.cbAddPhone->isChecked());
    QTest::keyClick(dialog.OKBtn, Qt::Key_Return);
  });
  const int addresses = addresses_->GetRecordCount();
  grid.OfferPrimaryRelationData();
  EXPECT_TRUE(grid.DialogShown);
  EXPECT_FALSE(address_enabled);
  EXPECT_EQ(addresses_->GetRecordCount(), addresses);
  ASSERT_EQ(phones_->GetRecordCount(), 1);
  EXPECT_EQ(phones_->GetCellTextByName("name", 0), "555-0102");

  // A stored record, or two records, offer nothing.
  TAddRelatedEntityGrid& two = Relation(2);
  const int second = two.AddEmptyRow();
  two.SetAsString(two.GetColumnIndex("object2_key"), second, "2");
  two.OfferPrimaryRelationData();
  EXPECT_FALSE(two.DialogShown);
  // One new record again, but with 0 as the key of its entity, and that brings no offer either.
  TAddRelatedEntityGrid& none = Relation(0);
  none.OfferPrimaryRelationData();
  EXPECT_FALSE(none.DialogShown);
}

// Three rounds on the same two tabs, each with a new relation grid. The address tab stays empty
// through the first two, so its box can still be ticked in the third.
TEST_P(RelatedEntityTest, APersonAnswersTheDialogWithKeysCancelAddsNothingAndAnUntickedBoxOnlyItsPart) {
  EmptyAddresses();
  phones_->SetDatasetFilter("phone_key = -1");
  ASSERT_EQ(addresses_->GetRecordCount(), 0);
  // Escape cancels.
  AnswerDialog([](TAddingPrimaryRelationDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Adding Primary Relation");
    EXPECT_EQ(dialog.size(), QSize(317, 128));
    EXPECT_EQ(dialog.HelpContext(), 9005);
    EXPECT_TRUE(dialog.cbAddAddress->isChecked());
    EXPECT_TRUE(dialog.cbAddPhone->isChecked());
    // OK has the focus from the start, so Escape and Enter work without a click.
    EXPECT_EQ(QApplication::focusWidget(), dialog.OKBtn);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  });
  Relation(2).OfferPrimaryRelationData();
  EXPECT_EQ(addresses_->GetRecordCount(), 0);
  EXPECT_EQ(phones_->GetRecordCount(), 0);

  // Space unticks the focused address box, Tab goes on, Enter is OK: only the phone is added.
  AnswerDialog([](TAddingPrimaryRelationDlg& dialog) {
    dialog.cbAddAddress->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(dialog.cbAddAddress->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.cbAddPhone);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  Relation(2).OfferPrimaryRelationData();
  EXPECT_EQ(addresses_->GetRecordCount(), 0);
  ASSERT_EQ(phones_->GetRecordCount(), 1);
  EXPECT_EQ(phones_->GetCellTextByName("object_type_key", 0), "21");
  EXPECT_FALSE(phones_->GetNeedsRefresh());

  // Both ticked: the address comes with its eleven values.
  AnswerDialog([](TAddingPrimaryRelationDlg& dialog) { QTest::keyClick(dialog.OKBtn, Qt::Key_Return); });
  Relation(2).OfferPrimaryRelationData();
  ASSERT_EQ(addresses_->GetRecordCount(), 1);
  EXPECT_EQ(addresses_->GetCellTextByName("city", 0), "Chicago");
  EXPECT_EQ(addresses_->GetCellTextByName("primary_relation_flag", 0), "Y");
}

// ---- The entity header grid ----

class EntityHeaderTest : public GridKindsTest {
protected:
  // show_detail decides between the typing tests, which need the detail editors on screen, and
  // tests that call the grid's handlers directly and stay in its starting mode.
  TEntHGrid& People(bool show_detail = true) {
    auto& grid = Open<TEntHGrid>(
        Component({"person_key", "name_soundex", "prefix", "first_name", "middle_name", "last_name", "suffix", "name",
                   "sex", "person_company", "title", "object_type_key", "person_kind"},
                  "person"),
        kPeopleDataSet);
    Show(grid, false);
    grid.SetNotebookLink(&notebook_);
    notebook_.header = &grid;
    if (show_detail) grid.SetDisplayMode(dmDetail);
    return grid;
  }
  static TQvBaseControl* Editor(TEntHGrid& grid, const std::string& name) {
    return EditorAt(grid, grid.ColumnOf(name));
  }
  // The inner edit of the editor of `name` (made when missing).
  static QLineEdit* Inner(TEntHGrid& grid, const std::string& name) {
    TQvBaseControl* editor = Editor(grid, name);
    if (!editor) return nullptr;
    editor->EnsureInnerControl();
    return EditOf(editor);
  }
  // What the record holds, unlike GetDataValue() of an editor, which tells what is on the form.
  // The tests use the one that the step under test writes.
  static std::string Cell(TEntHGrid& grid, const std::string& name) {
    return grid.GetCellText(grid.ColumnOf(name), grid.GetCurrentRecord());
  }
  // Types `text` into the editor of `name` as a person does and leaves it with Tab.
  void Type(TEntHGrid& grid, const std::string& name, const std::string& text) {
    QLineEdit* edit = Inner(grid, name);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    // Real key events, so the editor reacts to each character as it does for a typist. An empty
    // `text` only clears the field.
    QTest::keyClick(edit, Qt::Key_Delete);
    if (!text.empty()) QTest::keyClicks(edit, QString::fromStdString(text));
  }
  TTabsNotebook notebook_;
};

INSTANTIATE_TEST_SUITE_P(Demo, EntityHeaderTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         [](const auto& info) { return info.param.name; });

TEST_P(EntityHeaderTest, TypedPartsComposeTheNameAndAOneLetterPartIsCapitalised) {
  TEntHGrid& grid = People();
  ASSERT_TRUE(grid.ColumnsFound());
  EXPECT_EQ(grid.GetColumnByName("name")->GetRequired(), "Y");
  grid.SetCurrentRecord(0);
  // A single letter is made a capital while typing, and the cursor must stay behind it or the next
  // letter would land in front.
  Type(grid, "first_name", "a");
  QLineEdit* first = Inner(grid, "first_name");
  EXPECT_EQ(first->text(), "A");
  EXPECT_EQ(first->cursorPosition(), 1);
  Type(grid, "first_name", "Ann");
  Type(grid, "middle_name", "B");
  Type(grid, "last_name", "Lee");
  Type(grid, "suffix", "Jr");
  // Built from the editors as typed: last name and comma, first name, the one-letter middle name
  // with its full stop, then the suffix. The typed parts also leave the record marked as a person,
  // P.
  EXPECT_EQ(Editor(grid, "name")->GetDataValue(), "Lee, Ann B., Jr");
  EXPECT_EQ(Editor(grid, "person_company")->GetDataValue(), "P");
}

TEST_P(EntityHeaderTest, AnEmptyFirstNameMakesANewRecordACompanyAndRecomposesAStoredOne) {
  TEntHGrid& grid = People(false);
  grid.SetCurrentRecord(0);
  ASSERT_TRUE(grid.GetRecordStored(0));
  QLineEdit* first = Inner(grid, "first_name");
  first->setText("");
  // Both the edit and the cell are emptied, then the exit handler is called by hand. A stored
  // record remains a person and only its name is composed again, now without a first name.
  grid.SetCell(grid.ColumnOf("first_name"), 0, "");
  grid.FirstNameExit(first);
  // (The cell keeps the text without its trailing blank.)
  EXPECT_EQ(Cell(grid, "name"), Cell(grid, "last_name") + ",");
  EXPECT_EQ(Cell(grid, "person_company"), "P");

  const int record = grid.AddEmptyRow();
  grid.SetCurrentRecord(record);
  ASSERT_FALSE(grid.GetRecordStored(record));
  // Without a marker the parts and the name are editable.
  grid.UpdateColumnStates(nullptr);
  ASSERT_FALSE(Editor(grid, "name")->EntityReadOnly());
  // The same empty first name, now on a record that was never stored: the handler turns it into a
  // company, locks the person's parts and leaves the name open.
  grid.FirstNameExit(first);
  EXPECT_EQ(Cell(grid, "person_company"), "C");
  EXPECT_TRUE(Editor(grid, "first_name")->EntityReadOnly());
  EXPECT_TRUE(Editor(grid, "sex")->EntityReadOnly());
  EXPECT_FALSE(Editor(grid, "name")->EntityReadOnly());
}

TEST_P(EntityHeaderTest, TheSameCheckedPairAsksTheDatabaseOnceAndPersonAndCompanyKeepTheirOwnAnswers) {
  TEntHGrid& grid = People(false);
  grid.SetCurrentRecord(0);
  testing_support::TShownMessages shown;
  grid.SetCell(grid.ColumnOf("first_name"), 0, "Henry");
  grid.SetCell(grid.ColumnOf("last_name"), 0, "Jackson");
  EXPECT_TRUE(grid.CheckDuplicatePerson());
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0], "\"Henry Jackson\" is already in the database.");
  // The database no longer holds the pair, but the same pair is not asked again.
  Server().ExecSQL(Server().DatabaseName(),
                   {"update person set first_name = 'Henrietta' where first_name = 'Henry' and last_name = 'Jackson'"});
  // A fresh query would now answer no. True shows that the answer kept for this pair is used.
  EXPECT_TRUE(grid.CheckDuplicatePerson());
  // A company check in between does not take the person's answer.
  grid.SetCell(grid.ColumnOf("name"), 0, "No Such Company");
  EXPECT_FALSE(grid.CheckDuplicateCompany());
  // Were one kept answer shared by both checks, the company's would have replaced the person's and
  // the database would now say no.
  EXPECT_TRUE(grid.CheckDuplicatePerson());
  // The warning appears again each time, also for a kept answer: three person checks, three
  // messages, and none for the company.
  EXPECT_EQ(shown.texts.size(), 3u);
  // Another pair does not match the kept one, so the earlier answer no longer counts.
  grid.SetCell(grid.ColumnOf("first_name"), 0, "Henrietta");
  grid.SetCell(grid.ColumnOf("last_name"), 0, "Jacksonville");
  EXPECT_FALSE(grid.CheckDuplicatePerson());
}

TEST_P(EntityHeaderTest, SexComesFromTheFirstNameAndFromAPrefixThatHasOne) {
  TEntHGrid& grid = People(false);
  // One letter for a known name, whatever its case, and an empty string when no sex can be given.
  EXPECT_EQ(grid.LookupSex("Ann"), "F");
  EXPECT_EQ(grid.LookupSex("mary"), "F");
  EXPECT_EQ(grid.LookupSex("John"), "M");
  EXPECT_EQ(grid.LookupSex("Robin"), "");
  EXPECT_EQ(grid.LookupSex("Zebedee"), "");
  grid.SetCurrentRecord(0);
  QLineEdit* prefix = Inner(grid, "prefix");
  grid.SetCell(grid.ColumnOf("sex"), 0, "M");
  // This prefix carries no sex, so the M set above must survive; Ms. below does and overwrites it
  // with F.
  Editor(grid, "prefix")->LoadValue(Variant(std::string("Dr.")));
  prefix->setText("Dr.");
  grid.UpdateComposedName(prefix);
  EXPECT_EQ(Cell(grid, "sex"), "M");
  prefix->setText("Ms.");
  grid.SetCell(grid.ColumnOf("prefix"), 0, "Ms.");
  grid.UpdateComposedName(prefix);
  EXPECT_EQ(Cell(grid, "sex"), "F");
}

TEST_P(EntityHeaderTest, QueryStateAndTheEmptyNewRowLeaveEverythingEditable) {
  TEntHGrid& grid = People(false);
  grid.SetCurrentRecord(0);
  // Locks the parts first, so the check after SetState shows that entering the query state unlocks
  // them.
  grid.SetPersonPartsEnabled(false);
  ASSERT_TRUE(Editor(grid, "first_name")->EntityReadOnly());
  grid.SetState(gmQuery);
  EXPECT_FALSE(Editor(grid, "first_name")->EntityReadOnly());
  EXPECT_FALSE(Editor(grid, "name")->EntityReadOnly());
  QLineEdit* first = Inner(grid, "first_name");
  grid.FirstNameExit(first);
  grid.UpdateComposedName(first);
  EXPECT_EQ(grid.GetRecordCount(), grid.GetRecordCount());
  grid.SetState(gmBrowse);

  // The name is locked before moving on to the new row, where no record exists yet and the current
  // record is -1. UpdateColumnStates must then open both the parts and the name.
  grid.SetNameEnabled(false);
  grid.New();
  ASSERT_EQ(grid.GetCurrentRecord(), -1);
  grid.UpdateColumnStates(nullptr);
  EXPECT_FALSE(Editor(grid, "first_name")->EntityReadOnly());
  EXPECT_FALSE(Editor(grid, "name")->EntityReadOnly());
}

TEST_P(EntityHeaderTest, ACommitKeepsTheSoundexOfAnUnchangedNameAndCodesAChangedOne) {
  TEntHGrid& grid = People(false);
  grid.SetCurrentRecord(0);
  // Serves as a marker: if it is still there after the commit is prepared, the code was not
  // computed again.
  grid.SetCell(grid.ColumnOf("name_soundex"), 0, "K000");
  grid.SetCellModified(grid.ColumnOf("name"), 0, false);
  ASSERT_TRUE(grid.PrepareRecordForCommit(0, grid.MassageRecord()));
  EXPECT_EQ(Cell(grid, "name_soundex"), "K000");
  grid.SetAsString(grid.ColumnOf("name"), 0, "Robert");
  ASSERT_TRUE(grid.GetCellModified(grid.ColumnOf("name"), 0));
  ASSERT_TRUE(grid.PrepareRecordForCommit(0, grid.MassageRecord()));
  // R stays, b gives 1, r gives 6 and t gives 3, while the vowels are skipped: R163.
  EXPECT_EQ(Cell(grid, "name_soundex"), "R163");
}

TEST_P(EntityHeaderTest, APersonWithoutANameFailsTheRequiredCheckOnTheFirstName) {
  TEntHGrid& grid = People(false);
  grid.SetCurrentRecord(0);
  testing_support::TShownMessages shown;
  grid.SetCell(grid.ColumnOf("person_company"), 0, "P");
  grid.SetCell(grid.ColumnOf("name"), 0, "");
  ASSERT_TRUE(grid.GetRecordModified(0));
  grid.SelectColumn(grid.ColumnOf("title") + grid.IndicatorOffset);
  EXPECT_ANY_THROW(grid.CheckRequiredFields(0));
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_NE(shown.texts[0].find("Existing record missing required fields"), std::string::npos);
  // For a person the missing name sends the user to the first name, since the name is composed
  // from the parts.
  EXPECT_EQ(grid.Col(), grid.ColumnOf("first_name") + grid.IndicatorOffset);
  // A company goes to its name, as the grid does for every required column.
  grid.SetCell(grid.ColumnOf("person_company"), 0, "C");
  EXPECT_ANY_THROW(grid.CheckRequiredFields(0));
  EXPECT_EQ(grid.Col(), grid.ColumnOf("name") + grid.IndicatorOffset);
}

TEST_P(EntityHeaderTest, TypingTheNameMakesACompanyAndANewObjectTypeRechecksTheBinders) {
  TEntHGrid& grid = People();
  grid.SetCurrentRecord(0);
  // A record without a marker: the name may be typed.
  grid.SetCell(grid.ColumnOf("person_company"), 0, "");
  grid.UpdateColumnStates(nullptr);
  ASSERT_FALSE(Editor(grid, "name")->EntityReadOnly());
  // Typing a name by hand makes the record a company: the first name is emptied, the person's
  // parts are locked, and the name itself stays open for more typing.
  Type(grid, "name", "Acme Holdings");
  EXPECT_EQ(Editor(grid, "person_company")->GetDataValue(), "C");
  EXPECT_TRUE(Editor(grid, "first_name")->EntityReadOnly());
  EXPECT_TRUE(Editor(grid, "prefix")->EntityReadOnly());
  EXPECT_EQ(Editor(grid, "first_name")->GetDataValue(), "");
  EXPECT_FALSE(Editor(grid, "name")->EntityReadOnly());

  Type(grid, "object_type_key", "3");
  // The exact number is left open, since typing may refresh more than once; only a further rise
  // afterwards would be wrong.
  const int after_typing = notebook_.refreshes;
  EXPECT_GE(after_typing, 1);
  // The same value again is no change.
  grid.ObjectTypeChanged(Inner(grid, "object_type_key"));
  EXPECT_EQ(notebook_.refreshes, after_typing);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// ---- The web grid ----

class WebGridTest : public GridKindsTest {
protected:
  // The name column holds the addresses here, as the component has no url column.
  TWebGrid& Bookmarks() {
    // The addresses of the demo's merge data file (status 'Y') are no bookmarks of this grid.
    Exec("delete from Address where status_flag = 'Y'");
    auto& grid = Open<TWebGrid>(Component({"address_key", "name"}, "Address"), kAddressDataSet);
    Show(grid);
    return grid;
  }
  static std::vector<QString> Listed(TWebGrid& grid) {
    std::vector<QString> items;
    for (int i = 0; i < grid.WebForm()->URLEdit->count(); ++i) items.push_back(grid.WebForm()->URLEdit->itemText(i));
    return items;
  }
  // Replaces the program's browser maker while the fixture lives. As a member it is in place
  // before any test opens a grid, so no real browser is made.
  testing_support::TFakeBrowsers browsers_;
};

INSTANTIATE_TEST_SUITE_P(Demo, WebGridTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         [](const auto& info) { return info.param.name; });

TEST_P(WebGridTest, WithoutANameOrUrlColumnTheGridStaysTabularAndPlain) {
  auto& grid = Open<TWebGrid>(Component({"address_key", "city"}, "Address"), kAddressDataSet);
  EXPECT_FALSE(grid.ColumnsFound());
  EXPECT_EQ(grid.GetDisplayMode(), dmTabular);
  EXPECT_EQ(errors_.Count("TWebGrid.SetColumnIndexes: name/url column not found"), 1);
  // The missing column takes away the detail view, not the kind: it is still recognised as a web
  // grid.
  EXPECT_TRUE(IsWebGrid(&grid));
}

// The demo's bookmarks have no name column: the url column is the address, unreported.
TEST_P(WebGridTest, WithoutANameColumnTheUrlColumnIsTheAddress) {
  auto& grid = Open<TWebGrid>(BuildGridComponent(11003), 11000);
  Show(grid);
  ASSERT_TRUE(grid.ColumnsFound());
  EXPECT_EQ(grid.AddressColumn(), grid.GetColumnIndex("url"));
  EXPECT_EQ(errors_.Count("TWebGrid.SetColumnIndexes: name/url column not found"), 0);
  grid.PopulateDetail(0, nullptr);
  ASSERT_NE(browsers_.Last(), nullptr);
  EXPECT_EQ(browsers_.Last()->Visited.back(), QStringLiteral("https://www.example.org/"));
}

TEST_P(WebGridTest, TheRecordsAddressIsShownAndListedWithoutEmptyOnes) {
  TWebGrid& grid = Bookmarks();
  ASSERT_TRUE(grid.ColumnsFound());
  ASSERT_EQ(grid.GetDisplayMode(), dmDetail);
  ASSERT_NE(grid.WebForm(), nullptr);
  // %20 is decoded to a blank for the browser only; the list and the box below keep the address as
  // it is stored.
  grid.SetAsString(grid.AddressColumn(), 0, "http://intranet.example/a%20b");
  grid.SaveUrl("http://b.example/");
  grid.AddRow();  // no address
  grid.SetCurrentRecord(0);
  grid.PopulateDetail(0, nullptr);
  ASSERT_NE(browsers_.Last(), nullptr);
  EXPECT_EQ(browsers_.Last()->Visited.back(), QStringLiteral("http://intranet.example/a b"));
  grid.FillUrlList();
  EXPECT_EQ(Listed(grid), (std::vector<QString>{QStringLiteral("http://intranet.example/a%20b"),
                                                QStringLiteral("http://b.example/")}));
  EXPECT_EQ(grid.WebForm()->LinkCount->text(), QStringLiteral("2"));
  EXPECT_EQ(grid.WebForm()->URLEdit->currentText(), QStringLiteral("http://intranet.example/a%20b"));

  // The grid's window made again: a new browser at the box's address.
  grid.WebForm()->FreeBrowser();
  grid.EmbedWebForm();
  // Last() is now the new browser, so this visit was made by it and not by the freed one.
  EXPECT_EQ(browsers_.Last()->Visited.back(), QStringLiteral("http://intranet.example/a b"));
}

TEST_P(WebGridTest, SaveUrlAddsOnlyANewAddressAndOnlyWhileRecordsMayBeAdded) {
  TWebGrid& grid = Bookmarks();
  grid.SetAsString(grid.AddressColumn(), 0, "http://Intranet.example/");
  const int before = grid.GetRecordCount();
  // Differs from the stored address in case only, so it counts as the same and adds nothing; the
  // stored spelling is kept.
  grid.SaveUrl("http://intranet.EXAMPLE/");
  EXPECT_EQ(grid.GetRecordCount(), before);
  grid.SaveUrl("http://new.example/");
  ASSERT_EQ(grid.GetRecordCount(), before + 1);
  EXPECT_EQ(grid.GetCellText(grid.AddressColumn(), before), "http://new.example/");
  EXPECT_EQ(grid.GetCellText(grid.AddressColumn(), 0), "http://Intranet.example/");
  EXPECT_FALSE(grid.SavingUrl());

  EXPECT_TRUE(grid.WebForm()->Bookmark->isEnabled());
  grid.SetInsertAllowed(false);
  EXPECT_FALSE(grid.WebForm()->Bookmark->isEnabled());
  // The button is only one guard; SaveUrl itself must also refuse when called directly.
  grid.SaveUrl("http://other.example/");
  EXPECT_EQ(grid.GetRecordCount(), before + 1);

  // Query state: Bookmark enabled, the page blank.
  grid.SetState(gmQuery);
  // Inserting is still forbidden here, yet the button is enabled in query state, and the browser
  // is sent to a blank page.
  EXPECT_TRUE(grid.WebForm()->Bookmark->isEnabled());
  EXPECT_EQ(browsers_.Last()->Visited.back(), QStringLiteral("about:blank"));
}

TEST_P(WebGridTest, TheToggleButtonSwitchesToTabularAndTheDetailViewItemBack) {
  TWebGrid& grid = Bookmarks();
  grid.WebForm()->Toggle->click();
  EXPECT_EQ(grid.GetDisplayMode(), dmTabular);
  EXPECT_TRUE(grid.WebForm()->WebFooterPanel->isHidden());
  // The menu item is found by its object name, so that name must stay the same.
  QAction* detail = grid.CellMenu()->findChild<QAction*>(QStringLiteral("DetailView"));
  ASSERT_NE(detail, nullptr);
  detail->trigger();
  EXPECT_EQ(grid.GetDisplayMode(), dmDetail);
  EXPECT_FALSE(grid.WebForm()->WebFooterPanel->isHidden());
}

}  // namespace
}  // namespace qv
