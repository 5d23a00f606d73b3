// The combo, static lookup, dynamic lookup and object lookup editors over the demo database:
// lists with sections, duplicates and "disabled" rows, display texts of keys, the keys a person
// uses, the search conditions and criteria of the dynamic lookup, its exit, its display cache,
// its special entries and worksheets, and the object types of the object lookup.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <algorithm>

#include "config/component_classes.h"
#include "config/dataset_component.h"
#include "controls/clipboard_exchange.h"
#include "controls/field_editors.h"
#include "controls/qv_look_dy.h"
#include "controls/qv_lookup.h"
#include "controls/qv_object.h"
#include "foundation/modal_message.h"
#include "platform/rtl/exceptions.h"
#include "script/engine/ovra_eval.h"
#include "tests/controls/field_editor_fixture.h"

namespace qv {
namespace {

// Component keys in the demo configuration. The tests put them into a column's data set or
// worksheet setting, so they have to match what the fixture loads.
constexpr int kPersonLookup = 7500;
constexpr int kStaffLookup = 7501;
constexpr int kStatusList = 7504;
constexpr int kContactsWorksheet = 7510;
constexpr int kNewContactEntry = 7511;

// Keeps the order of the list and turns a separator into an empty string, so a test can compare
// the whole list, separators included, in one step.
std::vector<std::string> ItemTexts(const QComboBox& combo) {
  std::vector<std::string> texts;
  for (int i = 0; i < combo.count(); ++i) texts.push_back(combo.itemText(i).toStdString());
  return texts;
}

std::vector<std::string> ListTexts(const TStringList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Strings(i));
  return texts;
}

// Makes the lookup editors inside a host window, where they can take the focus and real keys. All
// staff helpers start from StaffColumn, so the static and the dynamic lookup work on the same
// names and keys and differ only in the validate letters and the filter. messages_ collects the
// shown messages for the whole length of a test.
class LookupEditorTest : public testing_support::OnEveryBackend<testing_support::EditorHostFixture> {
protected:
  // A column over the staff lookup: display staff_name, key staff_key.
  TColumnComponent& StaffColumn(const std::string& validate = {}, const std::string& filter = {}) {
    TColumnComponent& column = NewColumn("responsible_key");
    column.editDataSet_ = kStaffLookup;
    column.editDisplayColumns_ = "staff_name";
    column.editLookupColumn_ = "staff_key";
    column.editValidate_ = validate;
    column.editDataSetFilter_ = filter;
    return column;
  }
  TQvLookup& StaffLookup(const std::string& validate = {}, const std::string& filter = {}) {
    return NewEditor<TQvLookup>(StaffColumn(validate, filter));
  }
  TQvLookDy& StaffLookDy(const std::string& validate = {}, const std::string& filter = {}) {
    TColumnComponent& column = StaffColumn(validate, filter);
    // The dynamic lookup matches typed text against the search columns, so they are set before the
    // editor is made; the static lookup in these tests works without them.
    column.SetEditSearchColumns("staff_name");
    return NewEditor<TQvLookDy>(column);
  }
  void Focus(TQvBaseControl& editor) {
    // A list that was open leaves the host window inactive.
    if (QWidget* window = editor.window(); window && !window->isActiveWindow()) {
      window->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Gives the focus with the mouse as its reason, as a click would. An ASSERT in a helper ends
    // only the helper: after a failure here the calling test still goes on with its next line.
    editor.InnerControl()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(editor.InnerControl()->hasFocus());
  }
  bool LeaveAfterTyping(TQvLookDy& editor, const std::string& typed);
  // Types `text` into a dynamic lookup's edit as a person does.
  static void Type(TQvLookDy& editor, const std::string& text) {
    QTest::keyClicks(editor.ComboBox(), QString::fromStdString(text));
    QApplication::processEvents();
  }
  // The case options of the system component (made when missing).
  void SetCaseOptions(bool case_insensitive, bool starting_caps) {
    // A component is made only when the session has none, so calling this again within a test
    // changes the options of the same component instead of replacing it.
    if (!Session().SystemComponentObject()) Session().AdoptSystemComponent(std::make_unique<TSystemComponent>());
    TSystemComponent* system = Session().SystemComponentObject();
    system->SetOverrideSystem(true);
    system->SetCaseInsensitive(case_insensitive);
    system->SetFindOnlyStartingCaps(starting_caps);
  }
  void TearDown() override {
    // Closes a list that is still open before the base class takes the host window down. The cast
    // gives null when the focus is on another kind of widget or nowhere, and nothing is done then.
    if (QComboBox* open = qobject_cast<QComboBox*>(QApplication::focusWidget())) open->hidePopup();
    testing_support::EditorHostFixture::TearDown();
  }
  testing_support::TShownMessages messages_;
};
INSTANTIATE_TEST_SUITE_P(Demo, LookupEditorTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

// --- The combo and the static lookup ------------------------------------------------------------

TEST_P(LookupEditorTest, TheComboListsOneColumnAndStoresTheTextChosenOrTyped) {
  TColumnComponent& column = NewColumn("status");
  column.editDataSet_ = kStatusList;
  column.editDisplayColumns_ = "list_text";
  TQvCombo& combo = NewEditor<TQvCombo>(column);
  ASSERT_NE(combo.ComboBox(), nullptr);
  EXPECT_EQ(ItemTexts(*combo.ComboBox()), (std::vector<std::string>{"Closed", "Open", "Pending"})) << "sorted";
  combo.LoadText("Pending");
  EXPECT_EQ(combo.ComboBox()->currentText(), "Pending");
  EXPECT_FALSE(combo.GetModified());
  Focus(combo);
  // Selects the loaded text so that the typed one replaces it; without this the result would
  // depend on what entering the field selects, which the next test covers.
  combo.ComboBox()->lineEdit()->selectAll();
  QTest::keyClicks(combo.ComboBox(), "On hold");
  EXPECT_EQ(combo.GetDataValue(), "On hold") << "a typed text is a value";
  EXPECT_TRUE(combo.GetModified());

  TColumnComponent& broken = NewColumn("status");
  // A key with no data set behind it. Making the editor must not throw: the mistake is reported
  // once, under the column's name, and the test ends normally.
  broken.editDataSet_ = 424242;
  NewEditor<TQvCombo>(broken);
  EXPECT_EQ(errors_.Count("DataSet 424242 in component " + broken.ComponentName() + " not found."), 1);
}

// Entering the combo selects its text as entering a plain edit does, so the first key typed
// replaces the value (it was added to the end of it).
TEST_P(LookupEditorTest, EnteringTheComboSelectsItsTextSoTypingReplacesIt) {
  TColumnComponent& column = NewColumn("status");
  column.editDataSet_ = kStatusList;
  column.editDisplayColumns_ = "list_text";
  TQvCombo& combo = NewEditor<TQvCombo>(column);
  ASSERT_NE(combo.ComboBox(), nullptr);
  combo.LoadText("Pending");
  // Nothing is selected by hand here, unlike in the test before, so the selection can only come
  // from entering the field.
  Focus(combo);
  EXPECT_EQ(combo.ComboBox()->lineEdit()->selectedText(), "Pending");
  QTest::keyClicks(combo.ComboBox(), "Open");
  EXPECT_EQ(combo.GetDataValue(), "Open");
}

// A press on the editor's own window goes to the editable combo box, which leaves a press outside
// its arrow unused: Qt hands it back to the editor, which must not hand it on again (a second
// click in a grid's combo cell looped until the stack ran out).
TEST_P(LookupEditorTest, APressTheComboBoxIgnoresIsNotForwardedAgain) {
  TColumnComponent& column = NewColumn("status");
  column.editDataSet_ = kStatusList;
  column.editDisplayColumns_ = "list_text";
  TQvCombo& combo = NewEditor<TQvCombo>(column);
  ASSERT_NE(combo.ComboBox(), nullptr);
  combo.LoadText("Open");
  // A point 4 pixels in from the left, at half the height, lies in the text and not on the arrow.
  // It is mapped to the editor's coordinates because the clicks are sent to the editor and not to
  // the combo box.
  const QPoint text_part = combo.ComboBox()->mapTo(&combo, QPoint(4, combo.ComboBox()->height() / 2));
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    // Arriving at the expectations below is the main result: a press handed back and forth without
    // end would never get there.
    QTest::mouseClick(&combo, Qt::LeftButton, {}, text_part);
    QTest::mouseDClick(&combo, Qt::LeftButton, {}, text_part);
  }
  // Focus can be demanded only while the host window is active, so an inactive window is accepted
  // as well.
  EXPECT_TRUE(combo.ComboBox()->hasFocus() || !combo.window()->isActiveWindow());
  EXPECT_EQ(combo.ComboBox()->currentText(), "Open");
}

TEST_P(LookupEditorTest, RowsSharingANameAreNumberedAndDisabledRowsOnlyOfferedInQueryMode) {
  // Equal names are numbered from the second on, and the number counts positions in the list:
  // "Smith (2)" is the second Smith and has the key 5. With X or in query mode the disabled row
  // joins, and six entries become seven.
  TQvLookup& entry = StaffLookup();
  EXPECT_TRUE(entry.BuildLists());
  EXPECT_EQ(ListTexts(entry.Items()),
            (std::vector<std::string>{"Bennett", "Harlow", "Okafor", "Smith", "Smith (2)", "Whitfield"}))
      << "the disabled Smith of Austin is left out in data entry";
  TQvLookup& all = StaffLookup("X");
  all.BuildLists();
  EXPECT_EQ(ListTexts(all.Items()),
            (std::vector<std::string>{"Bennett", "Harlow", "Okafor", "Smith", "Smith (2)", "Smith (3)", "Whitfield"}));
  TQvLookup& query = StaffLookup();
  // The mode has to be set before the lists are built, since it decides which rows go into them.
  query.SetValidate(false);
  query.BuildLists();
  EXPECT_EQ(query.Items().Count(), 7) << "query mode offers the disabled row";

  // Choosing the second Smith stores its key.
  all.LoadText("");
  const int second = all.ComboBox()->findText("Smith (2)");
  ASSERT_GE(second, 0);
  all.ComboBox()->setCurrentIndex(second);
  EXPECT_EQ(all.GetDataValue(), "5");
  EXPECT_TRUE(all.GetModified());
}

TEST_P(LookupEditorTest, SectionsOfSeveralFiltersAreSeparatedAndAnEmptySectionDropsItsSeparator) {
  struct TCase {
    std::string filter;
    std::vector<std::string> items;
  };
  // A semicolon parts the sections, and "-" asks for a separator, listed as an empty text.
  // Numbering runs on across sections, so the Smith of Denver becomes "Smith (2)" after the one of
  // Boston. "Nowhere" finds no rows, so one of the two separators around it goes, and a separator
  // with nothing after it is dropped too.
  const TCase cases[] = {
      {"office = 'Boston';-;office = 'Denver'", {"Whitfield", "Harlow", "Smith", "", "Okafor", "Smith (2)"}},
      {"office = 'Boston';-;office = 'Nowhere';-;office = 'Denver'",
       {"Whitfield", "Harlow", "Smith", "", "Okafor", "Smith (2)"}},
      {"office = 'Boston';-", {"Whitfield", "Harlow", "Smith"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.filter);
    TQvLookup& editor = StaffLookup("MU", c.filter);
    editor.BuildLists();
    EXPECT_EQ(ListTexts(editor.Items()), c.items);
  }
}

TEST_P(LookupEditorTest, KeysShowTheirNamesOrAreMarkedInvalid) {
  struct TCase {
    std::string validate, key, display;
  };
  // 0 counts as "no key" and shows nothing, unless Z makes it a key like any other, which is then
  // not found. N shows unknown keys as empty, also as a small letter among others, as in "XnM".
  // Key 6 is the disabled Smith: data entry does not list him, but his name is still shown for a
  // stored key.
  const TCase cases[] = {
      {"", "2", "Harlow"},
      {"", "0", ""},
      {"Z", "0", "0 - Invalid Key"},
      {"", "99", "99 - Invalid Key"},
      {"N", "99", ""},
      {"XnM", "99", ""},
      // A key from the clipboard that is no number finds nothing and reaches no filter.
      {"", "1 or 1=1", "1 or 1=1 - Invalid Key"},
      {"", "6", "Smith"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.validate + " " + c.key);
    TQvLookup& editor = StaffLookup(c.validate);
    EXPECT_EQ(editor.GetDisplayValue(c.key.c_str(), false), c.display);
  }
}

TEST_P(LookupEditorTest, AKeyMissingFromTheListIsAnExtraEntryUntilTheNextBuild) {
  TQvLookup& editor = StaffLookup();
  // Key 6 belongs to the disabled row, which the list of six leaves out. Loading it adds a seventh
  // entry so that the stored value can be shown, numbered after the two Smiths already there.
  editor.LoadText("6");
  EXPECT_EQ(editor.ComboBox()->currentText(), "Smith (3)") << "the disabled Smith, told apart from the others";
  EXPECT_EQ(editor.Items().Count(), 7);
  EXPECT_EQ(editor.GetDataValue(), "6");
  editor.LoadText("2");
  EXPECT_EQ(editor.Items().Count(), 6) << "the next build starts afresh";
  EXPECT_EQ(editor.ComboBox()->currentText(), "Harlow");
}

TEST_P(LookupEditorTest, EscapeDeleteAndTheClipboardWorkAsAPersonUsesThem) {
  TQvLookup& editor = StaffLookup();
  TQvLookup& other = StaffLookup();
  editor.LoadText("3");
  Focus(editor);
  // Moves the choice away from Okafor, key 3, so that Escape has a change to take back.
  QTest::keyClick(editor.ComboBox(), Qt::Key_Down);
  EXPECT_NE(editor.GetDataValue(), "3");
  QTest::keyClick(editor.ComboBox(), Qt::Key_Escape);
  EXPECT_EQ(editor.GetDataValue(), "3") << "Escape goes back to the key loaded last";

  // Copying leaves two forms on the clipboard: the key 3 as grid text, which a paste into another
  // editor reads, and the name Okafor as plain text for everything else.
  QTest::keyClick(editor.ComboBox(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(GetClipboardGridText(), "3");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Okafor");
  Focus(other);
  QTest::keyClick(other.ComboBox(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(other.GetDataValue(), "3") << "the stored value travels, not the name";
  EXPECT_TRUE(other.GetModified());

  QTest::keyClick(other.ComboBox(), Qt::Key_Delete);
  EXPECT_EQ(other.GetDataValue(), "");
  EXPECT_EQ(other.ComboBox()->currentIndex(), -1);

  // The first editor still holds 3, because deleting in the other one touched only that one. The
  // cut therefore has a value to copy and to clear.
  Focus(editor);
  QTest::keyClick(editor.ComboBox(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(editor.GetDataValue(), "") << "cut copies and clears";
  EXPECT_EQ(GetClipboardGridText(), "3");
}

TEST_P(LookupEditorTest, AFilterBoundToAnotherValueRebuildsTheList) {
  TColumnComponent& column = StaffColumn("", "office = 'Boston'");
  TQvLookup& editor = NewEditor<TQvLookup>(column);
  editor.BuildLists();
  EXPECT_EQ(editor.Items().Count(), 3);
  // The filter is read from the column at each build, so a change made after the editor was
  // created takes effect. BuildLists compares it with the filter of the last build and returns
  // whether it built anew: true for Denver, false when called again.
  column.editDataSetFilter_ = "office = 'Denver'";
  EXPECT_TRUE(editor.BuildLists());
  EXPECT_EQ(ListTexts(editor.Items()), (std::vector<std::string>{"Okafor", "Smith"}));
  EXPECT_FALSE(editor.BuildLists()) << "an unchanged filter keeps the list";
}

TEST_P(LookupEditorTest, TheRegistryMakesTheLookupKindsFromTheChoice) {
  TColumnComponent& column = StaffColumn();
  // Goes the way a grid column goes: the edit control text is first turned into a choice of class,
  // and the registry then makes the editor. The result belongs to the caller, so the editors
  // needed for several checks are kept in variables.
  const auto make = [&](const std::string& edit_control) {
    return MakeFieldEditor(TColumnComponent::ChooseEditor(edit_control), column, &Session());
  };
  auto lookup = make("lookup");
  auto look_type = make("looktype");
  ASSERT_NE(dynamic_cast<TQvLookup*>(lookup.get()), nullptr);
  // Both words lead to the same class; what the choice passes on is the LookType flag, which is
  // the one difference checked here.
  EXPECT_FALSE(dynamic_cast<TQvLookup*>(lookup.get())->LookType());
  EXPECT_TRUE(dynamic_cast<TQvLookup*>(look_type.get())->LookType());
  EXPECT_TRUE(lookup->SortsByDisplay());
  EXPECT_NE(dynamic_cast<TQvCombo*>(make("combo").get()), nullptr);
  auto dynamic = make("lookupdy");
  ASSERT_NE(dynamic_cast<TQvLookDy*>(dynamic.get()), nullptr);
  EXPECT_TRUE(dynamic->SortsByDisplay());
  TColumnComponent& objects = NewColumn("client_key");
  objects.editGridWorksheet_ = std::to_string(kContactsWorksheet);
  EXPECT_NE(
      dynamic_cast<TQvObject*>(MakeFieldEditor(TColumnComponent::ChooseEditor("object"), objects, &Session()).get()),
      nullptr);
}

TEST_P(LookupEditorTest, ALookupColumnSortsByTheNamesItShows) {
  TGridManager& grid = ShownGrid();
  TColumnComponent* column = ColumnOf(*grid.GridComponent(), "responsible_key");
  ASSERT_NE(column, nullptr);
  auto* editor = dynamic_cast<TQvLookup*>(column->GetInternalControl());
  ASSERT_NE(editor, nullptr) << "the demo's responsible column is a lookup over the staff";
  TDataSetComponent* data = grid.DataSet();
  ASSERT_NE(data, nullptr);
  const int index = data->GetColumnIndex("responsible_key");
  // Bennett has the highest key: first by name, last by key.
  data->SetAsInteger(index, 0, 7);
  // Removes any earlier sort, so that this column alone decides the order.
  data->ClearSort();
  data->AddToSort(column, index, true);
  data->Sort();
  std::vector<std::string> names;
  // The keys are turned into names after sorting, so the check is made on what a person reads in
  // the column. More than two rows are required, since fewer would say little about the order.
  for (int row = 0; row < data->GetRecordCount(); ++row)
    names.push_back(editor->GetDisplayValue(data->GetAsString(index, row)));
  ASSERT_GT(names.size(), 2u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.front(), "Bennett");
}

// --- The dynamic lookup: search --------------------------------------------------------------------

TEST_P(LookupEditorTest, SearchConditionsFollowTheFieldTypeAndTheCaseOptions) {
  TQvLookDy& editor = StaffLookDy();
  struct TCase {
    bool case_insensitive, starting_caps;
    std::string field, text, condition;
  };
  // "123" has no letters and needs no care for case, so it gives a plain like even with the option
  // on. "smi" with starting caps looks for S only, without it for S and s, and both then compare
  // in upper case. A quote in the text is doubled. A numeric field uses = and gives an empty
  // condition for anything that is not a number.
  const TCase cases[] = {
      {false, false, "staff_name", "smi", "staff_name like 'smi%'"},
      {true, false, "staff_name", "123", "staff_name like '123%'"},
      {true, true, "staff_name", "smi", "(staff_name like 'S%') and (Upper(staff_name) like 'SMI%')"},
      {true, false, "staff_name", "smi",
       "((staff_name like 'S%' or staff_name like 's%') and (Upper(staff_name) like 'SMI%'))"},
      {false, false, "staff_name", "O'Br", "staff_name like 'O''Br%'"},
      {false, false, "staff_key", "12", "staff_key = 12"},
      {false, false, "staff_key", "-1.5", "staff_key = -1.5"},
      // A numeric field takes only a number: no comment, no text, no empty operand.
      {false, false, "staff_key", "--", ""},
      {false, false, "staff_key", "1; drop table staff_member", ""},
      {false, false, "staff_key", "Smi", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.field + " " + c.text);
    // The options stay in the session from one case to the next, so both are set again before each
    // condition.
    SetCaseOptions(c.case_insensitive, c.starting_caps);
    EXPECT_EQ(editor.SearchCondition(c.field, c.text), c.condition);
  }
}

TEST_P(LookupEditorTest, SearchesListMatchesAndTellDuplicatesApartByKey) {
  TQvLookDy& editor = StaffLookDy();
  struct TCase {
    std::string search;
    std::vector<std::string> entries;
    bool refused = false;
  };
  // Plain text finds the names that start with it, ~ searches by sound, so Smyth finds Smith, and
  // > lists everything from the text on. In "Smith (2: 5)" the first number counts the equal names
  // and the second is the key.
  const TCase cases[] = {
      {"Smi", {"Smith (1: 4)", "Smith (2: 5)"}},
      {"Harl", {"Harlow"}},
      {"~Smyth", {"Smith (1: 4)", "Smith (2: 5)"}},
      {">S", {"Smith (1: 4)", "Smith (2: 5)", "Whitfield"}},
      {"zzz", {}},
      // Quotes and SQL in the text are searched for or refused, never run.
      {"O'Brien", {}},
      {"=Harlow' or '1'='1", {}},
      {"--", {}},
      {"; drop table staff_member", {}},
      {"'; drop table staff_member --", {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.search);
    // The Firebird test server has no SOUNDEX function: a search by sound fails there, shown.
    if (c.refused || (c.search[0] == '~' && !OnSqlite())) {
      EXPECT_THROW(editor.BuildLists(c.search), Exception);
      EXPECT_FALSE(messages_.texts.empty()) << "the failure is shown";
      continue;
    }
    editor.BuildLists(c.search);
    ASSERT_NE(editor.DisplayList(), nullptr);
    EXPECT_EQ(ListTexts(*editor.DisplayList()), c.entries);
  }
  // An empty search lists the whole table. Setting the mode afterwards changes nothing by itself,
  // so the list is built again before the rows are counted a second time.
  editor.BuildLists("");
  EXPECT_EQ(editor.RowCount(), 6) << "the table is still whole; the disabled row is left out";
  editor.SetValidate(false);
  editor.BuildLists("");
  EXPECT_EQ(editor.RowCount(), 7) << "query mode offers the disabled row";
}

TEST_P(LookupEditorTest, AThirdDuplicateGetsTheNextNumber) {
  TQvLookDy& editor = StaffLookDy("X");
  // A single Smith would stand without a number, as Harlow does in the test before. The second key
  // turns the two into (1: 101) and (2: 205), the repeated 205 adds no entry, and 307 becomes the
  // third. The entry without a name is listed as <Untitled> and sorts to the front, although it
  // was added last.
  editor.AddEntry("Smith", "101", false);
  editor.AddEntry("Smith", "205", false);
  editor.AddEntry("Smith", "205", false);
  editor.AddEntry("Smith", "307", false);
  editor.AddEntry("", "400", false);
  EXPECT_EQ(ListTexts(*editor.DisplayList()),
            (std::vector<std::string>{"<Untitled>", "Smith (1: 101)", "Smith (2: 205)", "Smith (3: 307)"}));
}

// Types into a fresh dynamic lookup and leaves it: whether the person stays in the field.
bool LookupEditorTest::LeaveAfterTyping(TQvLookDy& editor, const std::string& typed) {
  // The focus has to come first, or the keys would not reach the edit as a person's do. LeaveField
  // says whether the field may be left, so its answer is turned round for the result.
  Focus(editor);
  Type(editor, typed);
  EXPECT_EQ(editor.TypedText(), typed);
  return !editor.LeaveField();
}

TEST_P(LookupEditorTest, LeavingTakesASingleMatchOrKeepsThePersonInTheField) {
  TQvLookDy& single = StaffLookDy();
  // "Harl" fits only Harlow, so leaving the field picks that row and stores its key 2, without
  // opening the list.
  EXPECT_FALSE(LeaveAfterTyping(single, "Harl"));
  EXPECT_EQ(single.GetDataValue(), "2");
  EXPECT_EQ(single.ComboBox()->currentText(), "Harlow");
  EXPECT_FALSE(single.ComboBox()->DroppedDown());
  single.hide();

  TQvLookDy& two = StaffLookDy();
  // Two rows fit, so none is chosen: the value stays empty, and the list offers both, then a
  // separator and <all>.
  EXPECT_TRUE(LeaveAfterTyping(two, "Smi"));
  EXPECT_EQ(two.GetDataValue(), "");
  EXPECT_TRUE(two.ComboBox()->DroppedDown()) << "the list shows what was found";
  EXPECT_EQ(ItemTexts(*two.ComboBox()), (std::vector<std::string>{"Smith (1: 4)", "Smith (2: 5)", "", "<all>"}));
  EXPECT_EQ(two.ComboBox()->currentText(), "Smi") << "the typed text stays";
  // An open list leaves the host window inactive, so it is closed before the test ends.
  two.ComboBox()->hidePopup();
}

TEST_P(LookupEditorTest, LeavingWithoutAMatchListsOnlyTheSpecialEntries) {
  TQvLookDy& none = StaffLookDy();
  // Finding nothing holds the person in the field just as finding two does. The list still has its
  // separator and <all>, so there is a way on from an empty result.
  EXPECT_TRUE(LeaveAfterTyping(none, "zzz"));
  EXPECT_EQ(none.GetDataValue(), "");
  EXPECT_EQ(ItemTexts(*none.ComboBox()), (std::vector<std::string>{"", "<all>"}));
  none.ComboBox()->hidePopup();
}

TEST_P(LookupEditorTest, EscapeRestoresTheLoadedKeyAndDeleteEmptiesTheField) {
  TQvLookDy& editor = StaffLookDy();
  // Loading sets the key that Escape returns to. After Escape the field holds 3 again, so the
  // Delete that follows has a value to remove and marks the field modified.
  editor.LoadText("3");
  EXPECT_EQ(editor.ComboBox()->currentText(), "Okafor");
  Focus(editor);
  Type(editor, "x");
  QTest::keyClick(editor.ComboBox(), Qt::Key_Escape);
  EXPECT_EQ(editor.GetDataValue(), "3");
  EXPECT_EQ(editor.ComboBox()->currentText(), "Okafor");
  QTest::keyClick(editor.ComboBox(), Qt::Key_Delete);
  EXPECT_EQ(editor.GetDataValue(), "");
  EXPECT_TRUE(editor.GetModified());
}

TEST_P(LookupEditorTest, DisplayTextsComeFromACacheOfAThousandKeys) {
  TQvLookDy& editor = StaffLookDy();
  struct TCase {
    std::string validate, key, display;
  };
  EXPECT_EQ(editor.FormatDisplayValue("2"), "Harlow");
  EXPECT_EQ(editor.FormatDisplayValue("0"), "");
  EXPECT_EQ(editor.FormatDisplayValue("-1"), "");
  EXPECT_EQ(editor.FormatDisplayValue("99"), "99 - Invalid Key");
  EXPECT_EQ(editor.FormatDisplayValue("2 or 1=1"), "") << "a key that is no number reaches no statement";
  // Key 2 was formatted above and is in the cache by now, so the counter noted here must not move
  // while the same cell is drawn three times.
  const int queries = editor.DisplayQueries();
  for (int repaint = 0; repaint < 3; ++repaint) EXPECT_EQ(editor.FormatDisplayValue("2"), "Harlow");
  EXPECT_EQ(editor.DisplayQueries(), queries) << "repainting cached keys runs no query";

  // The empty text alone would not show that 0 was looked up, since the editor without Z shows it
  // as empty too. The query count of 1 does.
  TQvLookDy& zero = StaffLookDy("ZN");
  EXPECT_EQ(zero.FormatDisplayValue("0"), "") << "Z makes 0 a key; N shows an unknown one empty";
  EXPECT_EQ(zero.DisplayQueries(), 1);

  TQvLookDy& many = StaffLookDy();
  // Stores one key more than fits: with room for 1000, the keys 1 to 1001 push out key 1, and the
  // count stays at 1000. Most of these keys have no staff row, so unknown keys take up places in
  // the cache as well.
  for (int key = 1; key <= kDisplayCacheSize + 1; ++key) many.FormatDisplayValue(std::to_string(key));
  EXPECT_EQ(many.DisplayCache().Count(), kDisplayCacheSize);
  int at = 0;
  EXPECT_FALSE(many.DisplayCache().Find("1", at)) << "the oldest key went";
  EXPECT_TRUE(many.DisplayCache().Find("1001", at));
}

TEST_P(LookupEditorTest, ATypedTextIsAValueWithA) {
  TColumnComponent& column = NewColumn("status");
  column.editDataSet_ = kStatusList;
  column.editDisplayColumns_ = "list_text";
  column.editLookupColumn_ = "list_text";
  column.editValidate_ = "A";
  // With A the typed text itself is stored as the key, which works only when the lookup column is
  // a string, as list_text is here. "On hold" is in no row and is listed all the same.
  TQvLookDy& editor = NewEditor<TQvLookDy>(column);
  EXPECT_TRUE(editor.StringKey());
  editor.BuildLists("On hold");
  EXPECT_EQ(ListTexts(*editor.DisplayList()), (std::vector<std::string>{"On hold"}));

  TColumnComponent& numeric = StaffColumn("A");
  // The staff key is a number, so a typed name could not be stored in it. The contradiction is
  // reported when the editor is made, before anyone types.
  NewEditor<TQvLookDy>(numeric);
  EXPECT_EQ(errors_.Count("TQvLookDy.Create: EditValidate contains an A for a field type that is not a string."), 1);
}

// --- Special entries and worksheets -------------------------------------------------------------

// A notebook window double for "<new>": the modal results it answers in turn, the header
// object it names, and whether it was closed.
class TFakeObjectNotebook : public IObjectNotebook {
public:
  QWidget* Window() override {
    // Made on the first request and kept by the double, so each caller gets the same window and
    // none of them owns it.
    if (!window) window = std::make_unique<QWidget>();
    return window.get();
  }
  int ShowModal() override {
    ++shows;
    // Takes the answers from the front of the list. Once it is empty the answer is 0, so a call
    // too many shows in the shows counter and does not read past the end.
    const int result = results.empty() ? 0 : results.front();
    if (!results.empty()) results.erase(results.begin());
    return result;
  }
  std::int32_t HeaderObjectKey() override { return header_key; }
  ComPtr<IDispatch> SectionSetObject() override { return {}; }
  void Close() override { ++closes; }
  std::unique_ptr<QWidget> window;
  std::vector<int> results;
  std::int32_t header_key = 0;
  int shows = 0, closes = 0;
};

// Stands in for the program's notebook windows and writes each request down as one line, so a test
// can tell which way the editor took and with which keys. The two calls that add something return
// the member notebook, which stays the property of the link.
class TWorksheetNotebookLink : public testing_support::TTestNotebookLink {
public:
  IObjectNotebook* CreateForObject(std::int32_t object_key, std::int32_t worksheet_key) override {
    opened.push_back("object " + std::to_string(object_key) + " in " + std::to_string(worksheet_key));
    // The request is written down before the failure is raised, so a failed call is listed too.
    // Without a failure set the result is null, and the editor has to manage without a window.
    if (!failure.empty()) throw Exception(failure);
    return nullptr;
  }
  IObjectNotebook* CreateAddObject(const std::string& name, std::int32_t worksheet_key) override {
    opened.push_back("add " + name + " in " + std::to_string(worksheet_key));
    return &notebook;
  }
  IObjectNotebook* CreateDataEntryNamed(const std::string& name, std::int32_t worksheet_key) override {
    opened.push_back("entry " + name + " in " + std::to_string(worksheet_key));
    return &notebook;
  }
  void OpenWorksheet(std::int32_t key, int mode) override {
    opened.push_back("worksheet " + std::to_string(key) + " mode " + std::to_string(mode));
  }
  void OpenDataEntry(std::int32_t key) override { opened.push_back("data entry " + std::to_string(key)); }
  std::vector<std::string> opened;
  std::string failure;
  TFakeObjectNotebook notebook;
};

class LookupWorksheetTest : public LookupEditorTest {
protected:
  // A dynamic lookup over the objects of the contacts worksheet, its grid linked to the
  // notebook double.
  TQvLookDy& ObjectLookDy(const std::string& worksheet, const std::string& validate = {}) {
    TColumnComponent& column = NewColumn("client_key");
    column.editDataSet_ = kPersonLookup;
    column.editDisplayColumns_ = "last_name";
    column.editLookupColumn_ = "person_key";
    column.editValidate_ = validate;
    column.editGridWorksheet_ = worksheet;
    column.SetEditSearchColumns("last_name");
    TQvLookDy& editor = NewEditor<TQvLookDy>(column);
    // The grid is opened once and shared by all editors a test makes, so the link set on it here
    // serves every one of them.
    if (!grid_) {
      grid_ = &OpenGrid();
      grid_->SetNotebookLink(&link);
    }
    editor.SetGridManager(grid_);
    return editor;
  }
  TWorksheetNotebookLink link;
  TGridManager* grid_ = nullptr;
};
// The list holds only the first backend, so these tests run once and not once for each backend as
// the ones above do.
INSTANTIATE_TEST_SUITE_P(Demo, LookupWorksheetTest, ::testing::ValuesIn({testing_support::ConfigBackends().front()}),
                         testing_support::BackendName);

TEST_P(LookupWorksheetTest, AVisibleWorksheetGivesTheButtonAndNew) {
  struct TCase {
    std::string worksheet, validate;
    bool button, offers_new;
  };
  // A worksheet gives both the button and <new>; H takes away only the button and W only <new>.
  // With no worksheet, or a key that belongs to none, both are missing, but <all> still closes the
  // list.
  const TCase cases[] = {
      {std::to_string(kContactsWorksheet), "", true, true},
      {std::to_string(kContactsWorksheet), "H", false, true},
      {std::to_string(kContactsWorksheet), "W", true, false},
      {"", "", false, false},
      {"424242", "", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.worksheet + " " + c.validate);
    TQvLookDy& editor = ObjectLookDy(c.worksheet, c.validate);
    EXPECT_EQ(editor.HasExtraButton(), c.button);
    editor.FillItems();
    const std::vector<std::string> items = ItemTexts(*editor.ComboBox());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(std::find(items.begin(), items.end(), "<new>") != items.end(), c.offers_new);
    EXPECT_EQ(items.back(), "<all>");
  }
}

TEST_P(LookupWorksheetTest, AWorksheetTheUserMayNotSeeGivesNoButtonAndNoNew) {
  TQvComponentTemplate* sheet = Session().ComponentsConfig().TemplateList()->FindTemplate(kContactsWorksheet);
  ASSERT_NE(sheet, nullptr);
  TQvLookDy& editor = ObjectLookDy(std::to_string(kContactsWorksheet));
  // Shows that the worksheet was found while it was visible, so that the 0 further down can only
  // come from the row inserted in between.
  ASSERT_GT(editor.GetWorksheetKey(), 0);
  Exec(
      "INSERT INTO ComponentProperty (component_property_key, component_key, property_key, property_value, "
      "object_key, object_kind) VALUES (7599, 7510, 214, 'N', 0, 0)");
  // The templates were loaded before the row was inserted, so they are read again before the
  // second editor is made.
  Session().ComponentsConfig().LoadComponentTemplates(Session(), true);
  TQvLookDy& hidden = ObjectLookDy(std::to_string(kContactsWorksheet));
  EXPECT_EQ(hidden.GetWorksheetKey(), 0);
  EXPECT_FALSE(hidden.HasExtraButton());
}

TEST_P(LookupWorksheetTest, NewTakesTheKeyOfTheObjectAddedAndACloseWithoutResultCountsAsCancel) {
  struct TCase {
    std::vector<int> results;
    std::string key;
    int shows;
  };
  // An accepted window yields the header object's key 14, a cancelled one nothing. In the last
  // case the window answers 0, as when it is closed without a result: the mrOk behind it must not
  // be fetched, which a single showing proves.
  const TCase cases[] = {
      {{mrOk}, "14", 1},
      {{mrCancel}, "", 1},
      {{0, mrOk}, "", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.results.front());
    // The double is shared by all the cases, so its answers and counters are set anew; the last
    // case, for one, leaves an answer unused.
    link.notebook.results = c.results;
    link.notebook.shows = link.notebook.closes = 0;
    link.notebook.header_key = 14;
    TQvLookDy& editor = ObjectLookDy(std::to_string(kContactsWorksheet));
    editor.ComboBox()->setEditText("Zed");
    // The name for the new object is taken from SavedText, as the entry editor below shows, where
    // nothing else is set. The edit text is set as well, to the state after typing "Zed".
    editor.ComboBox()->SavedText = "Zed";
    editor.HandleNewObject();
    EXPECT_EQ(link.notebook.shows, c.shows);
    // The window is closed exactly once whatever it answered, after a cancel too.
    EXPECT_EQ(link.notebook.closes, 1);
    EXPECT_EQ(editor.GetDataValue(), c.key);
    if (c.key.empty()) {
      EXPECT_EQ(editor.ComboBox()->currentText(), "Zed") << "the typed text comes back";
    } else {
      EXPECT_TRUE(editor.GetModified());
      EXPECT_EQ(editor.ComboBox()->currentText().toStdString(), editor.FormatDisplayValue("14"));
    }
  }
  EXPECT_EQ(link.opened.front(), "add Zed in " + std::to_string(kContactsWorksheet));
  // The same command follows the kind of component behind the key: the worksheet asked for an
  // added object, while this data entry asks for a named entry.
  TQvLookDy& entry = ObjectLookDy(std::to_string(kNewContactEntry));
  link.notebook.results = {mrCancel};
  entry.ComboBox()->SavedText = "Ann";
  entry.HandleNewObject();
  EXPECT_EQ(link.opened.back(), "entry Ann in " + std::to_string(kNewContactEntry));
}

TEST_P(LookupWorksheetTest, TheButtonOpensTheWorksheetOrTheObjectAndReportsFailures) {
  TQvLookDy& editor = ObjectLookDy(std::to_string(kContactsWorksheet));
  // With an empty field the button has no object to show and opens the worksheet itself. Once 14
  // is loaded it opens that object within the same worksheet.
  editor.DoHandleButtonClick(nullptr);
  EXPECT_EQ(link.opened.back(), "worksheet " + std::to_string(kContactsWorksheet) + " mode 0");
  editor.LoadText("14");
  editor.DoHandleButtonClick(nullptr);
  EXPECT_EQ(link.opened.back(), "object 14 in " + std::to_string(kContactsWorksheet));
  // The double fails only when asked for an object, and the loaded 14 makes the button take that
  // way. The expected message puts the cause behind a fixed sentence.
  link.failure = "no window";
  try {
    editor.DoHandleButtonClick(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Sorry, there was a problem starting the worksheet. no window");
  }
  TQvLookDy& wrong = ObjectLookDy(std::to_string(kStatusList));
  wrong.LoadText("14");
  // Counted just before the click, because the list still holds the requests of the first editor.
  const std::size_t opened = link.opened.size();
  wrong.DoHandleButtonClick(nullptr);
  EXPECT_EQ(link.opened.size(), opened) << "a data set is no worksheet: nothing opens";
}

TEST_P(LookupWorksheetTest, SoundexAndAllListWithoutATypedSearch) {
  // S adds <soundex> to the list. It is offered after a plain search and left out after one by
  // sound, which the two looks at the items check.
  TQvLookDy& editor = StaffLookDy("S");
  editor.SetGridManager(nullptr);
  Focus(editor);
  editor.BuildLists("Smith");
  editor.FillItems();
  std::vector<std::string> items = ItemTexts(*editor.ComboBox());
  EXPECT_NE(std::find(items.begin(), items.end(), "<soundex>"), items.end());
  // SavedText holds what the person typed while the list is in use. The search puts ~ in front of
  // it, so "Smith" becomes "~Smith"; a second call finds the mark and restores the typed text
  // instead of searching for "~~Smith".
  editor.ComboBox()->SavedText = "Smith";
  editor.SoundexSearch();
  EXPECT_EQ(editor.SearchText(), "~Smith");
  items = ItemTexts(*editor.ComboBox());
  EXPECT_EQ(std::find(items.begin(), items.end(), "<soundex>"), items.end()) << "no second sound search";
  editor.ComboBox()->hidePopup();
  editor.ComboBox()->SavedText = "Smith";
  editor.SoundexSearch();
  EXPECT_EQ(editor.SearchText(), "~Smith") << "after ~Smith it only restores the typed text";
  EXPECT_EQ(editor.ComboBox()->currentText(), "Smith");
  editor.ShowAll();
  EXPECT_EQ(editor.RowCount(), 6);
  editor.ComboBox()->hidePopup();
}

// --- The object lookup -------------------------------------------------------------------------------

TEST_P(LookupWorksheetTest, ObjectTypesByControlTextBecomeConditions) {
  TColumnComponent& column = NewColumn("client_key");
  column.editGridWorksheet_ = std::to_string(kContactsWorksheet);
  // The filter names object types by their control text, parted by |. The listing below holds
  // persons and organizations together, so the parts add up and do not narrow each other.
  column.editDataSetFilter_ = "PERSON|ORG";
  column.SetEditSearchColumns("name");
  TQvObject& editor = NewEditor<TQvObject>(column);
  EXPECT_EQ(editor.ObjectKind(), 1);
  EXPECT_EQ(editor.DisplayColumns(), (std::vector<std::string>{"code", "name"}));
  std::vector<std::string> filters = {"PERSON", "object_type_key = 5", "NOSUCH", "", "ORG"};
  // Changes the list in place: PERSON and ORG become conditions on their type keys 11 and 12, a
  // ready condition passes as it is, and the unknown name and the empty one are dropped. Five
  // parts become three, in the same order.
  editor.ModifyEditDataSetFilter(filters);
  EXPECT_EQ(filters, (std::vector<std::string>{"object_type_key = 11", "object_type_key = 5", "object_type_key = 12"}));
  editor.BuildLists("");
  EXPECT_EQ(ListTexts(*editor.DisplayList()),
            (std::vector<std::string>{"ACME Acme Holdings", "SMI1 Smith", "SMI2 Smith", "SMY Smyth and Partners"}))
      << "persons and organizations of kind 1, listed by code and name";
  editor.BuildLists("Smi");
  EXPECT_EQ(editor.RowCount(), 2);

  // Naming no columns, the column is searched by the code and the name it shows.
  TColumnComponent& plain = NewColumn("firm_key");
  plain.editGridWorksheet_ = std::to_string(kContactsWorksheet);
  TQvObject& firms = NewEditor<TQvObject>(plain);
  // The first text is a code and is found although no search columns were named; "Acme" is the
  // start of a name and finds its one row, and "Smi" finds two. A text that fits nothing gives an
  // empty list, not an error.
  for (const auto& [typed, found] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{{"DC", {"DC District Court"}},
                                                                     {"Acme", {"ACME Acme Holdings"}},
                                                                     {"Smi", {"SMI1 Smith", "SMI2 Smith"}},
                                                                     {"Nobody", {}}}) {
    firms.BuildLists(typed);
    EXPECT_EQ(ListTexts(*firms.DisplayList()), found) << typed;
  }
  // "District" starts only the name of the court and not its code, so this exit depends on the
  // search by name. The stored value is the object's key 512, not the text.
  EXPECT_FALSE(LeaveAfterTyping(firms, "District")) << "one match: the field is left";
  EXPECT_EQ(firms.GetDataValue(), "512");

  TColumnComponent& scripted = NewColumn("client_key");
  // A worksheet setting that starts with ! is a script and not a key. The object lookup reports it
  // once when the editor is made, and the test goes on.
  scripted.editGridWorksheet_ = "!PickSheet";
  NewEditor<TQvObject>(scripted);
  EXPECT_EQ(errors_.Count("TQvObject.InitializeLookup: The Ovra EditGridWorksheet property is not supported by the "
                          "Object control."),
            1);
}

}  // namespace
}  // namespace qv
