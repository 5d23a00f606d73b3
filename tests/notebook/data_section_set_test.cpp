// The section set of a notebook over the demo Matters worksheet: its binders and tabs, tab
// grids made once and loaded for the header record, the deferred binder reload, the tab
// scripts, header criteria and the worksheet's permissions acting on the open notebook.

#include "notebook/data_section_set.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grids/data_grid.h"
#include "grids/kinds/adding_primary_relation_dlg.h"
#include "grids/kinds/cal_view_grid.h"
#include "grids/kinds/column_grid.h"
#include "grids/kinds/ent_h_grid.h"
#include "grids/kinds/ole_grid.h"
#include "grids/kinds/web_grid.h"
#include "notebook/data_section.h"
#include "notebook/grid_styles.h"
#include "notebook/section_tab_set.h"
#include "platform/com/safearray.h"
#include "tests/grids/grid_fixture.h"
#include "tests/notebook/notebook_doubles.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::kCalendarWorksheet;
using testing_support::kMattersWorksheet;

// The tests work on the fixture's shared members: worksheet_ is the component a set is built from,
// form_ the window that holds it, set_ the set now open, log the lines written by tab scripts and
// errors_ the reported errors. A test that deletes the open set or creates one itself must also
// reassign set_, or it would go on pointing at a deleted object.
class DataSectionSetTest : public testing_support::NotebookFixture {};

// Every TEST_P here runs once for each value of ConfigBackends(), so an expectation has to hold
// whichever backend supplies the configuration.
INSTANTIATE_TEST_SUITE_P(Demo, DataSectionSetTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(DataSectionSetTest, AFindStartOpensTheBindersOnTheExplorerAndMakesATabGridOnceForTheHeaderRecord) {
  Worksheet();
  TDataSectionSet& set = Open();
  EXPECT_EQ(worksheet_->SectionSet(), &set);
  EXPECT_EQ(set.GetBinderCount(), 2);
  // Section 0 is the header and binders count from 1, so with two binders the last one is section
  // 2.
  EXPECT_EQ(set.ActiveSection(), set.GetSection(2)) << "the last binder opened is active";
  EXPECT_TRUE(set.FindMode());
  EXPECT_EQ(set.GetTabNumber(), 0);
  EXPECT_EQ(set.GetTabName(), "Explorer");
  EXPECT_EQ(set.GetRawTabList(), (std::vector<std::string>{"Explorer", "Parties", "Calendar", "Documents"}));
  EXPECT_EQ(set.TabKey(1), 1120);
  // The Explorer at index 0 has a name and a hint but no key. Its -1 is the same answer TabKey
  // gives for a tab that does not exist.
  EXPECT_EQ(set.TabKey(0), -1);
  EXPECT_EQ(set.GetTabHint(0), "Click here to activate the Data Explorer.");
  EXPECT_EQ(set.GetTabGrid(1), nullptr) << "a tab's grid is made when first shown";

  FindMatters({2, 3});
  TDataGrid* header = set.GetHeaderGrid();
  ASSERT_NE(header, nullptr);
  EXPECT_FALSE(set.FindMode());
  EXPECT_EQ(header->GetRecordCount(), 2);
  // The name given is the tab component's, "Parties Tab", matched without regard to case; the
  // caption "Parties" would not be found.
  set.SetTabName("parties tab");
  EXPECT_EQ(set.GetTabNumber(), 1);
  TDataGrid* parties = set.GetTabByNumber(1);
  ASSERT_NE(parties, nullptr);
  EXPECT_EQ(set.GetTabByName("Parties Tab"), parties) << "made once";
  EXPECT_EQ(parties->GridComponent()->HeaderOrFooter(), 'F');
  EXPECT_EQ(header->GridComponent()->HeaderOrFooter(), 'H');
  EXPECT_EQ(parties->GetRecordCount(), PartiesOf(*header));
  // The tab operations by name and number go to the first binder.
  EXPECT_EQ(set.GetIndTabDataset(1), nullptr) << "the first binder has not shown the tab";
  // GetTabGrid only looks a grid up and never makes one. It looks in the first binder, while the
  // grid that GetTabByNumber returned above was made in another, so the answer is still null.
  // Tests that need GetTabGrid to find the shown grid open a single binder.
  EXPECT_EQ(set.GetTabGrid(1), nullptr);
}

// The record count of the Parties grid serves as the probe: it equals PartiesOf(header) only once
// the binder has been reloaded for the current header record.
TEST_P(DataSectionSetTest, ANewHeaderRecordReloadsTheBindersAfter250msInAnActiveWindowAndAtOnceOtherwise) {
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  FindMatters({2, 3});
  set.SetTabNumber(1);
  TDataGrid& header = *set.GetHeaderGrid();
  TDataGrid& parties = *set.GetTabGrid(1);
  header.SetCurrentRecord(0);
  const int first = PartiesOf(header);
  EXPECT_EQ(parties.GetRecordCount(), first);

  // Not the active window: at once.
  header.SetCurrentRecord(1);
  // ShowActive() has not been called yet, so the window is not active and the reload has already
  // happened when SetCurrentRecord returns.
  EXPECT_FALSE(set.BinderRefreshPending());
  const int second = PartiesOf(header);
  // With equal counts a grid that was never reloaded would pass the checks below, so the test
  // stops here instead of proving nothing.
  ASSERT_NE(first, second) << "the fixture needs matters with different parties";
  EXPECT_EQ(parties.GetRecordCount(), second);

  ShowActive();
  header.SetCurrentRecord(0);
  EXPECT_TRUE(set.BinderRefreshPending());
  EXPECT_EQ(parties.GetRecordCount(), second) << "not yet";
  // The wait is shorter than the 250 ms delay, so the first reload is still pending when the
  // record moves again. The moves go 0, 1, 0, and the count must therefore end at first, not at
  // second.
  QTest::qWait(100);
  header.SetCurrentRecord(1);
  header.SetCurrentRecord(0);
  // The 2000 ms are only an upper limit; the wait ends as soon as the pending flag clears.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !set.BinderRefreshPending(); }, 2000));
  EXPECT_EQ(parties.GetRecordCount(), first) << "reloaded once, for the last record";
  // GuaranteeAllFinds reloads at once even in an active window.
  set.SetGuaranteeAllFinds(true);
  header.SetCurrentRecord(1);
  EXPECT_FALSE(set.BinderRefreshPending());
  EXPECT_EQ(parties.GetRecordCount(), second);
}

TEST_P(DataSectionSetTest, TabNamesAndCaptionsAndTheirErrors) {
  Worksheet();
  // The caption is changed before Open() so that the set starts with the duplicate. Only the text
  // in the tab strip gets the suffix, "Parties (2)"; GetIndTabCaption still answers the plain
  // "Parties".
  Tab(2).SetText("Parties");  // two equal captions
  Tab(2).SetHint("The calendar");
  TDataSectionSet& set = Open();
  EXPECT_EQ(set.GetTabs().Strings(2), "Parties (2)");
  EXPECT_EQ(set.GetIndTabCaption(2), "Parties");
  EXPECT_EQ(set.GetIndTabName(2), "Calendar Tab");
  EXPECT_EQ(set.GetTabHint(2), "The calendar");
  EXPECT_EQ(set.FindTab(&Tab(2)), 2);
  // No component gives 0, which is also the Explorer's index, so a caller cannot tell the two
  // apart by the result.
  EXPECT_EQ(set.FindTab(nullptr), 0);
  struct TCase {
    std::string name;
    int index;  // GetTabIndex; -1: SetTabName raises
  };
  // Lookup goes by component name in any letter case, not by caption: "CALENDAR TAB" finds tab 2,
  // while the caption "Parties" finds nothing. The Explorer tab answers to "exPORer", spelled
  // without the l, and not to its caption "Explorer".
  const std::vector<TCase> cases = {
      {"exPORer", 0}, {"CALENDAR TAB", 2}, {"Parties", -1}, {"Explorer", -1}, {"Nothing", -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(set.GetTabIndex(c.name), c.index);
    if (c.index >= 0) {
      set.SetTabName(c.name);
      EXPECT_EQ(set.GetTabNumber(), c.index);
      continue;
    }
    // The message is checked as well as the throw, hence the try block. ADD_FAILURE records a
    // failure when SetTabName returns normally.
    try {
      set.SetTabName(c.name);
      ADD_FAILURE() << "must raise";
    } catch (const Exception& e) {
      // The text is compared whole, with the name as the caller spelled it, so any change of
      // wording in SetTabName has to be made here too.
      EXPECT_EQ(std::string(e.what()), "Invalid tab name " + c.name + " was passes to SetTabName.");
    }
  }
  try {
    set.CloseBinder(0);
    ADD_FAILURE() << "must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "You can not close the header section.");
  }
  // Setting the count works in both directions: from two binders down to one closes a binder, and
  // from one up to three opens two more.
  set.SetBinderCount(1);
  EXPECT_EQ(set.GetBinderCount(), 1);
  set.SetBinderCount(3);
  EXPECT_EQ(set.GetBinderCount(), 3);
}

TEST_P(DataSectionSetTest, AWorksheetWithoutTabsHasNoBindersAndNoTabSet) {
  // Two binders are asked for, yet none is opened, because a binder needs at least one tab to
  // show.
  Worksheet(kCalendarWorksheet, 2);
  TDataSectionSet& set = Open();
  EXPECT_EQ(set.GetBinderCount(), 0);
  // The set itself is not shown here, so isVisible() would be false in any case. isVisibleTo asks
  // whether the tab strip would appear if the set were shown.
  EXPECT_FALSE(set.TabSet()->isVisibleTo(&set));
  EXPECT_EQ(set.GetTabName(), "");
  EXPECT_EQ(set.TabKey(1), -1);
  try {
    set.NewBinder();
    ADD_FAILURE() << "must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unable to create a new section.");
  }
  try {
    set.GetTabByNumber(1);
    ADD_FAILURE() << "must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid tab number 1 was passed to GetTabByNumber when there was only a header section.");
  }
}

TEST_P(DataSectionSetTest, LeaveTabCodeAnsweringFalseKeepsTheTabWhenAPersonClicksAnother) {
  Worksheet(kMattersWorksheet, 1);
  TTabComponent& parties = Tab(1);
  // @1 and @2 arrive as the number of the tab being left and of the tab being entered, so a click
  // from tab 1 to tab 2 logs "leave 1 2". The False result is what refuses the change.
  parties.SetLeaveTabCode(Hook("LeaveTabCode", "begin Log('leave', @1, @2); Result := False end", &parties));
  Tab(2).SetEnterTabCode(Hook("EnterTabCode", "Log('enter')", &Tab(2)));
  TDataSectionSet& set = Open();
  FindMatters({2});
  ShowActive();
  set.SetTabNumber(1);
  ASSERT_EQ(set.GetTabNumber(), 1);
  TSpecTabSet& tabs = *set.TabSet();
  QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.tabRect(2).center());
  EXPECT_EQ(set.GetTabNumber(), 1);
  // The log is compared whole. A single line shows that the earlier SetTabNumber(1) logged nothing
  // and that the refused click did not run the Calendar tab's enter script.
  EXPECT_EQ(log, std::vector<std::string>{"leave 1 2"});
  // Without the refusal the click changes the tab, and the entered tab's script runs.
  parties.SetLeaveTabCode(nullptr);
  QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.tabRect(2).center());
  EXPECT_EQ(set.GetTabNumber(), 2);
  EXPECT_EQ(log.back(), "enter");
  auto* binder = dynamic_cast<TDataSection*>(set.ActiveSection());
  ASSERT_NE(binder, nullptr);
  EXPECT_EQ(binder->PageNumber(), 2);
  // The only binder is both the first and the active one, so the active grid and the lookup by
  // number must agree.
  EXPECT_EQ(binder->ActiveGrid(), set.GetTabGrid(2));
}

TEST_P(DataSectionSetTest, AnUnknownGridStyleMakesAPlainDataGridAndUnresolvedVariablesAreReported) {
  EXPECT_EQ(FindGridStyle("no such style"), nullptr);
  EXPECT_EQ(FindGridStyle(""), nullptr);
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  set.SetDetailMode(false);
  FindMatters({2});
  TDataGrid* parties = set.GetTabByNumber(1);
  ASSERT_NE(parties, nullptr);
  // typeid demands exactly TDataGrid; a dynamic_cast would also accept a grid of any derived kind.
  EXPECT_EQ(typeid(*parties), typeid(TDataGrid));
  // A column whose property waits for "@@matter_name" of the header and one for a column the
  // header lacks.
  TColumnComponent& column = *dynamic_cast<TColumnComponent*>(parties->GetColumnComponent(parties->IndicatorOffset));
  ASSERT_TRUE(column.AddExternalProperty(99001, "DefaultSearchValue", "Like @@matter_name"));
  ASSERT_TRUE(column.AddExternalProperty(99002, "InitialValue", "@@no_column"));
  auto* binder = dynamic_cast<TDataSection*>(set.GetSection(1));
  // The properties were added after the grid was made and loaded, so the substitution has to be
  // run again by hand. It replaces "@@matter_name" inside the text with the header record's value
  // and keeps the "Like " before it. "@@no_column" finds no header column and is reported instead.
  binder->UpdateGridExtVars(parties);
  EXPECT_EQ(errors_.CountPrefix("TDataSection.UpdateGridExtVars: Was not able to resolve @@no_column"), 1);
  const std::string name = Scalar("select matter_name from matter where matter_key = 2").ToString();
  EXPECT_EQ(column.DefaultSearchValue(), "Like " + name);
}

// Above its binders the header shows at the worksheet's TopSectionHeight, or at a default one
// when the worksheet sets none; the binders take the rest of the window.
TEST_P(DataSectionSetTest, TheHeaderAboveBindersShowsAtItsConfiguredOrTheDefaultHeight) {
  struct TCase {
    int configured;
    int shown;
  } cases[] = {{0, 200}, {150, 150}, {320, 320}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.configured);
    Worksheet(kMattersWorksheet, 1);
    // The height is set before Open() so that the new set lays itself out with it. A worksheet
    // value of 0 counts as none and gives the default 200, while 150 and 320 are used as they are.
    SetPropValue(*worksheet_, "TopSectionHeight", Variant(c.configured));
    // A window 700 high leaves more than 100 for the binder even under the tallest header tried,
    // 320.
    form_->resize(900, 700);
    TDataSectionSet& set = Open();
    set.resize(900, 700);
    ShowActive();
    EXPECT_EQ(set.HeaderSection()->height(), c.shown);
    ASSERT_EQ(set.GetNumberSections(), 2);
    EXPECT_GT(set.GetSection(1)->height(), 100) << "the binder below the header";
    // The next pass builds a new worksheet, so the set over the old one has to go first, and set_
    // is cleared because it would otherwise point at the deleted set.
    delete &set;
    set_ = nullptr;
  }
}

TEST_P(DataSectionSetTest, APermissionSetOnTheOpenNotebooksWorksheetActsAtOnce) {
  Worksheet(kMattersWorksheet, 1);
  TDataSectionSet& set = Open();
  FindMatters({2});
  TDataGrid& header = *set.GetHeaderGrid();
  header.ActivateGrid();
  // Adding must be allowed beforehand, or the check after SetAllowAdd(false) would pass without
  // anything having changed.
  ASSERT_TRUE(header.CanAdd);
  worksheet_->SetAllowAdd(false);
  EXPECT_FALSE(header.CanAdd);
  EXPECT_FALSE(set.HeaderPermissions().Add);
}

TEST_P(DataSectionSetTest, DataEntryStartsOnANewHeaderRecordAndAnAddedObjectGetsItsName) {
  Worksheet(kMattersWorksheet, 1);
  // Open(false) starts in data entry instead of find mode. The header is then the active section
  // and stands on a record that exists in the grid but has not been stored.
  TDataSectionSet& normal = Open(false);
  TDataGrid& header = *normal.GetHeaderGrid();
  EXPECT_FALSE(normal.FindMode());
  EXPECT_EQ(normal.ActiveSection(), normal.HeaderSection());
  ASSERT_GE(header.GetCurrentRecord(), 0);
  EXPECT_FALSE(header.GetRecordStored(header.GetCurrentRecord()));
  // The first set is deleted before a second one is created over the same worksheet, which refers
  // to a single section set.
  delete &normal;

  // CreateAddObject bypasses Open(), so set_ is assigned by hand. The given name must land in the
  // header's name column of the current record.
  TDataSectionSet& added = *TDataSectionSet::CreateAddObject(form_.get(), *worksheet_, "Smith v. Jones");
  set_ = &added;
  EXPECT_EQ(added.GetBinderCount(), 0) << "an added object opens no binders";
  TDataGrid& grid = *added.GetHeaderGrid();
  const std::string column = grid.GetNameColumn();
  ASSERT_FALSE(column.empty());
  EXPECT_EQ(grid.GetCellText(grid.GetColumnIndex(column), grid.GetCurrentRecord()), "Smith v. Jones");
}

TEST_P(DataSectionSetTest, ATabsWorksheetKeysAreNumbersOrTheResultOfAStoredScript) {
  // The script is stored under the name that the "!" form refers to below, and its Result, 1300,
  // becomes the key.
  Exec("INSERT INTO PropertyScript (script_name, script) VALUES ('CalendarSheet', 'Result := 1300')");
  Worksheet(kMattersWorksheet, 1);
  struct TCase {
    std::string text;
    std::int32_t key;
  };
  // Empty text gives 0, digits are read as the number itself, and a leading "!" names a stored
  // script whose result is the key. The 0 for an empty setting is distinct from the -1 for a tab
  // that does not exist.
  const std::vector<TCase> cases = {{"", 0}, {"1300", 1300}, {"!CalendarSheet", 1300}};
  TDataSectionSet& set = Open();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto* binder = dynamic_cast<TDataSection*>(set.GetSection(1));
    binder->TabInfo(1)->Worksheet2 = c.text;
    binder->TabInfo(1)->RelationWorksheet = c.text;
    EXPECT_EQ(set.Worksheet2(1), c.key);
    EXPECT_EQ(set.RelationWorksheet(1), c.key);
  }
  EXPECT_EQ(set.Worksheet2(7), -1) << "no such tab";
}

TEST_P(DataSectionSetTest, AHeaderGridThatCannotBeMadeLeavesNoSetBehind) {
  Worksheet(kMattersWorksheet, 2);
  SetPropValue(*worksheet_, "HeaderGrid", Variant(987654));
  try {
    Open();
    ADD_FAILURE() << "must raise";
  } catch (const Exception& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  // The form holds the set as a child and the worksheet points back to it. A failed opening has to
  // undo both links, or one of them would lead to a set that was never finished.
  EXPECT_EQ(form_->findChild<TDataSectionSet*>(), nullptr);
  EXPECT_EQ(worksheet_->SectionSet(), nullptr);
}

TEST_P(DataSectionSetTest, ScriptsReadAndWriteThePublishedPropertiesByName) {
  Worksheet();
  worksheet_->SetCommitImmediately(true);
  TDataSectionSet& set = Open();
  TDataSection* last_binder = dynamic_cast<TDataSection*>(set.GetSection(2));
  // Objects are read through the property information by name, the way a script reaches them, and
  // not through the getters. Comparing pointers then shows that the property yields the same
  // object.
  auto object = [&](const char* name) { return GetPropInfo(set, name).GetObject(set); };

  struct Read {
    const char* name;
    Variant value;
  };
  for (const Read& r : std::vector<Read>{{"CommitImmediately", Variant(true)},
                                         {"QueryCriteriaValid", Variant(true)},
                                         {"SearchCriteriaDescription", Variant("")},
                                         {"Width", Variant(800)},
                                         {"Height", Variant(600)}}) {
    SCOPED_TRACE(r.name);
    const Variant value = GetPropValue(set, r.name);
    // The variant type is compared too, since the text alone could not tell the number 800 from
    // the string "800".
    EXPECT_EQ(value.vt(), r.value.vt());
    EXPECT_EQ(value.ToString(), r.value.ToString());
  }
  struct Object {
    const char* name;
    const TReflected* value;
  };
  // The last binder is active but stands on the Explorer, which has no grid of its own, so
  // ActiveGrid is null.
  for (const Object& o : std::vector<Object>{{"HeaderSection", set.HeaderSection()},
                                             {"HeaderGrid", set.GetHeaderGrid()},
                                             {"ActiveSection", last_binder},
                                             {"ActiveGrid", nullptr},
                                             {"Worksheet", worksheet_.get()},
                                             {"__CustomProps", set.CustomProps()}}) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(object(o.name), o.value);
  }
  auto* tabs = dynamic_cast<TReflectedStringList*>(object("RawTabList"));
  ASSERT_NE(tabs, nullptr);
  std::vector<std::string> captions;
  for (int i = 0; i < tabs->Count(); ++i) captions.push_back(tabs->Strings(i));
  EXPECT_EQ(captions, (std::vector<std::string>{"Explorer", "Parties", "Calendar", "Documents"}));
  // Reading the property again must return the same list object and refill it, not append to it:
  // the count stays 4 and does not grow to 8.
  EXPECT_EQ(object("RawTabList"), tabs) << "a list read before stays the one the set fills";
  EXPECT_EQ(tabs->Count(), 4);

  SetPropValue(set, "CommitImmediately", Variant(false));
  // The set passes the value on to the worksheet, so a write through the set is seen there at
  // once.
  EXPECT_FALSE(worksheet_->GetCommitImmediately());
  SetPropValue(set, "Width", Variant(640));
  SetPropValue(set, "Height", Variant(480));
  // Width and Height belong to the window around the set, so writing them resizes the form.
  EXPECT_EQ(form_->size(), QSize(640, 480));
  // Activating another section also records the one left: PreviousSection becomes the last binder,
  // and ActiveGrid changes from null to the header's grid.
  GetPropInfo(set, "ActiveSection").SetObject(set, set.HeaderSection());
  EXPECT_EQ(set.ActiveSection(), set.HeaderSection());
  EXPECT_EQ(object("PreviousSection"), last_binder);
  EXPECT_EQ(object("ActiveGrid"), set.GetHeaderGrid());
  // This property can be read but not written, and the attempt raises an error instead of being
  // ignored.
  EXPECT_THROW(SetPropValue(set, "QueryCriteriaValid", Variant(false)), EPropertyError);

  TDataGrid* header = set.GetHeaderGrid();
  // In find mode a cell holds a search criterion, so "t1" in matter_number is something to look
  // for and not data.
  header->SetCell(header->GetColumnIndex("matter_number"), 0, "t1");
  set.SetTabName("parties tab");
  TDataGrid* parties = set.GetTabByNumber(1);
  ASSERT_NE(parties, nullptr);
  ASSERT_EQ(parties->State(), gmQuery);
  parties->SetCell(1, 0, "x1");
  // The description uses column captions, so matter_number appears as "Number". The header's
  // criteria come first in brackets, and a tab with criteria follows under its caption on an
  // indented line of its own.
  EXPECT_EQ(GetPropValue(set, "SearchCriteriaDescription").ToString(),
            "(Number is t1)\r\nAND Parties\r\n    where (Role is x1)");
  FindMatters({2, 3});
  EXPECT_FALSE(set.FindMode());
  EXPECT_TRUE(GetPropValue(set, "QueryCriteriaValid").ToBool());

  EXPECT_FALSE(set.GetMultiRowTabs());
  set.SetMultiRowTabs(true);
  EXPECT_TRUE(set.GetMultiRowTabs());
  EXPECT_FALSE(set.TabSet()->usesScrollButtons()) << "every tab stays in view";
}

TEST_P(DataSectionSetTest, TheGridStyleChoosesTheKindAndTheEntitiesNotebookFindsItsAddressTab) {
  // Style names are matched in any letter case, and two of them, calview and CalViewD, lead to the
  // same grid class.
  const std::vector<std::pair<std::string, const std::type_info*>> styles = {
      {"ENTH", &typeid(TEntHGrid)},
      {"relent", &typeid(TAddRelatedEntityGrid)},
      {"Detail", &typeid(TDetailGrid)},
      {"add", &typeid(TAddGrid)},
      {"CAL", &typeid(TCalGrid)},
      {"calview", &typeid(TCalendarViewGrid)},
      {"CalViewD", &typeid(TCalendarViewGrid)},
      {"web", &typeid(TWebGrid)},
      {"OLE", &typeid(TOLEGrid)},
  };
  for (const auto& [style, kind] : styles) {
    // A new component is built on each pass because CreateGridByStyle takes ownership of the one
    // it is given.
    auto component = BuildGridComponent(testing_support::kMattersGrid);
    ASSERT_NE(component, nullptr);
    SetPropValue(*component, "GridStyle", Variant(style));
    std::unique_ptr<TDataGrid> grid = CreateGridByStyle(std::move(component));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(typeid(*grid), *kind) << style;
  }
  // The demo's Entities notebook: an entity header grid with its address tab first.
  Worksheet(9710, 1);
  TDataSectionSet& set = Open();
  TDataGrid* header = set.GetHeaderGrid();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(typeid(*header), typeid(TEntHGrid));
  EXPECT_TRUE(dynamic_cast<TEntHGrid&>(*header).ColumnsFound());
  const std::vector<TTabComponent*> tabs = set.VisibleTabComponents();
  ASSERT_EQ(tabs.size(), 7u);
  // The vector counts from 0 and tab numbers from 1, since tab 0 is the Explorer: tabs[0] is the
  // component of tab 1.
  EXPECT_EQ(tabs[0]->FooterGrid(), kAddressFooterGrid);
  auto* binder = dynamic_cast<TDataSection*>(set.GetSection(1));
  ASSERT_NE(binder, nullptr);
  ASSERT_NE(binder->HeaderGrid(), nullptr);
  // EnsureTabGrid makes the grid of a tab that has not been shown; nothing has selected tab 1
  // before this call.
  TDataGrid* addresses = binder->EnsureTabGrid(1);
  ASSERT_NE(addresses, nullptr);
  EXPECT_EQ(typeid(*addresses), typeid(TAddGrid));
  EXPECT_TRUE(dynamic_cast<TAddGrid&>(*addresses).ColumnsFound());
  EXPECT_EQ(set.TabGridOf(*addresses, *tabs[0]), addresses);
}

TEST_P(DataSectionSetTest, TheEntitiesNotebooksTabsBuildTheirKindsWithRows) {
  Worksheet(9710, 1);
  TDataSectionSet& set = Open();
  FindMatters({2}, "person_key");
  const std::vector<TTabComponent*> tabs = set.VisibleTabComponents();
  ASSERT_EQ(tabs.size(), 7u);
  EXPECT_EQ(tabs[1]->FooterGrid(), kPhoneFooterGrid) << "the grid a new relation adds the primary phone to";
  auto* binder = dynamic_cast<TDataSection*>(set.GetSection(1));
  ASSERT_NE(binder, nullptr);
  struct Case {
    int tab;
    const std::type_info* kind;
    int records;
  };
  // Person 2's one phone and no relation to another entity; the tickler lists every event.
  const Case cases[] = {{2, &typeid(TDataGrid), 1}, {3, &typeid(TAddRelatedEntityGrid), 0},
                        {4, &typeid(TCalGrid), 2},  {5, &typeid(TCalendarViewGrid), 4},
                        {6, &typeid(TWebGrid), 3},  {7, &typeid(TOLEGrid), 3}};
  for (const Case& c : cases) {
    // Each tab is selected through its component name, so a wrong pairing of number and component
    // would show up as the wrong kind of grid. Tab 4, for instance, is tabs[3].
    set.SetTabName(tabs[static_cast<std::size_t>(c.tab - 1)]->ComponentName());
    TDataGrid* grid = set.GetTabByNumber(c.tab);
    ASSERT_NE(grid, nullptr) << c.tab;
    EXPECT_EQ(typeid(*grid), *c.kind) << c.tab;
    EXPECT_EQ(grid->GetRecordCount(), c.records) << c.tab;
    EXPECT_EQ(set.TabGridOf(*grid, *tabs[static_cast<std::size_t>(c.tab - 1)]), grid) << c.tab;
  }
  // The bookmarks and documents tabs show their detail display on the page, in the grid's place.
  auto* bookmarks = dynamic_cast<TWebGrid*>(set.GetTabByNumber(6));
  ASSERT_TRUE(bookmarks && bookmarks->WebForm());
  // isHidden reports the widget's own hidden state, which keeps its meaning although the form is
  // not shown in this test.
  EXPECT_TRUE(bookmarks->isHidden());
  EXPECT_EQ(bookmarks->WebForm()->WebFooterPanel->parentWidget(), bookmarks->parentWidget());
  auto* documents = dynamic_cast<TOLEGrid*>(set.GetTabByNumber(7));
  ASSERT_TRUE(documents && documents->Container());
  EXPECT_TRUE(documents->isHidden());
  EXPECT_EQ(documents->Container()->parentWidget(), documents->parentWidget());
  EXPECT_FALSE(documents->Container()->isHidden());
  // The tickler's event columns were given their after-field routines.
  TDataGrid* tickler = binder->EnsureTabGrid(4);
  for (const char* name : {"date_time", "object_type_key", "warning_number", "warning_units"}) {
    TColumnComponent* column = tickler->GetColumnByName(name);
    ASSERT_NE(column, nullptr) << name;
    EXPECT_NE(column->AfterField(), nullptr) << name;
  }
}

// The Entities tabs follow the person shown. A person adds a relation to Olivia Wright (person
// 2) on the Relations tab of Henry Jackson (person 1, no addresses or phones): leaving the new
// row offers her primary address and phone; Escape adds nothing, and on the next offer Space unticks the
// address, Tab goes to the phone box and Enter adds the phone alone.
TEST_P(DataSectionSetTest, TheEntitiesTabsFollowTheHeaderAndANewRelationOffersThePrimaryRelationsData) {
  Worksheet(9710, 1);
  TDataSectionSet& set = Open();
  ShowActive();
  // Both people are found in one search, so that moving between header records is enough to make
  // the tabs follow.
  FindMatters({2, 1}, "person_key");
  TDataGrid& header = *set.GetHeaderGrid();
  ASSERT_TRUE(header.ObjectGrid()) << "the header names its records as objects";
  ASSERT_EQ(header.GetRecordCount(), 2);
  const int key_column = header.GetColumnIndex("person_key");
  // The record is looked up by its key, so the order in which the search returns the two people
  // does not matter. The closing check catches a key that was not found.
  auto show_person = [&](const char* key) {
    for (int record = 0; record < header.GetRecordCount(); ++record)
      if (header.GetCellText(key_column, record) == key) header.SetCurrentRecord(record);
    ASSERT_EQ(header.GetCellText(key_column, header.GetCurrentRecord()), key);
  };
  // Person 2's rows, then none for person 1.
  struct Case {
    const char* person;
    int addresses, phones, relations;
  };
  // Person 2 comes first so that rows are seen and then seen to disappear. The loop ends on person
  // 1, to whom the rest of the test adds the relation.
  for (const Case& c : {Case{"2", 1, 1, 0}, Case{"1", 0, 0, 0}}) {
    show_person(c.person);
    const int counts[] = {c.addresses, c.phones, c.relations};
    for (int tab = 1; tab <= 3; ++tab) {
      set.SetTabNumber(tab);
      // The window is active, so a change of person reloads the tabs only after the delay;
      // counting earlier could read the previous person's rows.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !set.BinderRefreshPending(); }, 2000));
      TDataGrid* grid = set.GetTabByNumber(tab);
      ASSERT_NE(grid, nullptr) << tab;
      EXPECT_EQ(grid->GetRecordCount(), counts[tab - 1]) << "person " << c.person << ", tab " << tab;
    }
  }
  TDataGrid& addresses = *set.GetTabByNumber(1);
  TDataGrid& phones = *set.GetTabByNumber(2);

  // The Relations tab clicked, the related entity and its kind typed into the new row.
  TSpecTabSet& tabs = *set.TabSet();
  // Tab rectangles are numbered with the Explorer at 0, so rectangle 3 belongs to tab 3.
  QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(3).center());
  ASSERT_EQ(set.GetTabNumber(), 3);
  auto& relations = dynamic_cast<TAddRelatedEntityGrid&>(*set.GetTabByNumber(3));
  ASSERT_EQ(relations.GetRecordCount(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return relations.isVisible(); }, 2000));
  int answered = 0;
  std::function<void(TAddingPrimaryRelationDlg&)> answer;
  // Answers the dialog once it shows; a window that never becomes active is cancelled.
  auto answer_when_shown = [&] {
    // The dialog is modal, so the key press that opens it does not return until it closes. The
    // timer is therefore queued before that key press and fires inside the dialog's own event
    // loop.
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<TAddingPrimaryRelationDlg*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // The count rises only when a dialog of the expected class is found, which lets the test
      // notice an offer that never came.
      ++answered;
      if (QTest::qWaitForWindowActive(dialog))
        answer(*dialog);
      else
        ADD_FAILURE() << "the dialog did not become active";
      // A dialog left open by its answer is rejected here, otherwise the key press that opened it
      // would never return.
      if (dialog->isVisible()) dialog->reject();
    });
  };
  auto type_cell = [&](const char* column, const char* text) {
    relations.setFocus();
    // GetColumnIndex counts data columns and SelectColumn display columns, hence the added
    // IndicatorOffset.
    relations.SelectColumn(relations.GetColumnIndex(column) + relations.IndicatorOffset);
    // The first character goes to the grid and opens the cell editor; the rest goes to the editor,
    // which has the focus by then. For "2" nothing is left to type, and Return completes the
    // entry.
    QTest::keyClicks(&relations, QString::fromUtf8(text).left(1));
    ASSERT_TRUE(relations.Editing()) << column;
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QString::fromUtf8(text).mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
  };
  answer = [](TAddingPrimaryRelationDlg& dialog) {
    EXPECT_TRUE(dialog.cbAddAddress->isEnabled() && dialog.cbAddAddress->isChecked());
    EXPECT_TRUE(dialog.cbAddPhone->isEnabled() && dialog.cbAddPhone->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  };
  type_cell("object2_key", "2");
  type_cell("object2_kind", "1");
  answer_when_shown();
  // The focus goes back from the cell editor to the grid, so that Down moves off the new row;
  // leaving the row is what brings up the offer.
  relations.setFocus();
  QTest::keyClick(&relations, Qt::Key_Down);
  EXPECT_EQ(answered, 1) << "leaving the new relation offers the related entity's data";
  EXPECT_TRUE(relations.DialogShown);
  EXPECT_EQ(addresses.GetRecordCount(), 0) << "Escape adds nothing";
  EXPECT_EQ(phones.GetRecordCount(), 0);

  // The answer is replaced before the next offer is triggered, because the queued callback refers
  // to this variable and uses whatever it holds when it runs.
  answer = [](TAddingPrimaryRelationDlg& dialog) {
    dialog.cbAddAddress->setFocus();
    // Both boxes start out ticked, so one Space clears the address and leaves the phone ticked for
    // Enter to accept.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.cbAddPhone);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  };
  answer_when_shown();
  // The refused offer is not final: leaving the row again, this time upwards, brings up the dialog
  // a second time.
  QTest::keyClick(&relations, Qt::Key_Up);
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(addresses.GetRecordCount(), 0) << "the address box was unticked";
  // An assertion and not an expectation, because the next line reads row 0, which has to exist.
  ASSERT_EQ(phones.GetRecordCount(), 1);
  EXPECT_EQ(phones.GetCellTextByName("name", 0), "555-0102");
}

}  // namespace
}  // namespace qv
