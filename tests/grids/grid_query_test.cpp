// Query state, Find and Commit of the grid with the record defaults and keys they give, the
// required-field checks, the words of a query, and the cell and record attributes and
// permissions scripts set.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"
#include "tests/support/modal_answer.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::kMattersDataSet;
using testing_support::kPartiesGrid;
using testing_support::OnEveryBackend;

// A grid that counts its permission refreshes.
class TCountingGrid : public TGridManager {
public:
  using TGridManager::TGridManager;
  // The base method is not called, so a refresh here does nothing but raise the counter, and the
  // test can reset `refreshes` to zero and count from there.
  void UpdatePermissions() override { ++refreshes; }
  int refreshes = 0;
};

// Runs the tests below once per configured backend. The fixture owns the grids and this class owns
// at most one window, which borrows a grid while the test sends it real key and mouse events.
class GridQueryTest : public OnEveryBackend<GridFixture> {
protected:
  // The order matters: a QWidget deletes its children, and the shown grid belongs to the fixture.
  // Taking it out of the window first keeps the window from deleting it, and the base TearDown
  // runs last, when no window refers to the grid any more.
  void TearDown() override {
    if (shown_) shown_->setParent(nullptr);
    window_.reset();
    GridFixture::TearDown();
  }
  // `grid` in an active window, focused.
  void Show(TGridManager& grid) {
    // Meant for one call per test. Assigning a second window destroys the first, and a grid that
    // is still its child would be deleted with it.
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    grid.setParent(window_.get());
    layout->addWidget(&grid);
    window_->resize(800, 300);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // Typing depends on this focus: TypeIntoCell finds the cell editor through
    // QApplication::focusWidget, which gives null when no window of the application is active.
    grid.setFocus();
    shown_ = &grid;
  }
  // The Matters grid with `adjust` applied to its component before the data set opens.
  TGridManager& Matters(TGMState state, const std::function<void(TGridComponent&)>& adjust = {}) {
    return OpenGrid(testing_support::kMattersGrid, kMattersDataSet, state, false, adjust);
  }
  // Reads the database through the grid's server instead of the grid's own cells, so a check made
  // with it proves what was saved and not merely what is displayed. The result is the single value
  // of `sql`.
  static Variant Stored(TGridManager& grid, const std::string& sql) {
    return grid.Dataset()->Server()->SelectValue(sql);
  }
  // Types `text` into the grid's current cell and ends the edit with Enter.
  static void TypeIntoCell(TGridManager& grid, const char* text) {
    // The first character goes to the grid itself, which opens the editor; the rest goes to the
    // editor. For "M-2024-0002" the grid gets "M" and the editor "-2024-0002". For "X" nothing is
    // left for the editor but Enter. `text` must not be empty, or no edit starts and the next
    // assertion fails.
    QTest::keyClicks(&grid, QString::fromUtf8(text).left(1));
    ASSERT_TRUE(grid.Editing());
    // The editor is taken from the focus, so this also checks that opening the edit moved the
    // focus to a widget.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QString::fromUtf8(text).mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_FALSE(grid.Editing());
  }

  // Owns the window; null in tests that never call Show.
  std::unique_ptr<QWidget> window_;
  // Borrowed from the fixture, which owns the grid. TearDown uses it to detach the grid from the
  // window.
  TGridManager* shown_ = nullptr;
};
// BackendName turns the parameter into the suffix of the test's name, so a failure shows on which
// backend it happened.
INSTANTIATE_TEST_SUITE_P(Demo, GridQueryTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridQueryTest, ACriterionTypedIntoTheMattersGridFindsChangesAndSavesANewRecordGetsDefaultsAndOneKey) {
  // The adjustments have to be in place before the data set opens, which is why they are passed as
  // a callback and not made on the returned grid.
  TGridManager& grid = Matters(gmQuery, [](TGridComponent& c) {
    // A new matter: its number and client come from Initial values; the key and the responsible
    // attorney share one identity of the table.
    TColumnComponent* number = ColumnOf(c, "matter_number");
    number->initial_ = 5;
    // The number is built from the component's key so that it cannot match one of the demo
    // matters. The key of this grid is 1110, hence the "M-E2E-1110" expected further down.
    number->initialValue_ = "M-E2E-" + std::to_string(c.ComponentKey());
    TColumnComponent* client = ColumnOf(c, "client_key");
    client->initial_ = 5;
    client->initialValue_ = "14";
    ColumnOf(c, "matter_key")->identity_ = true;
    ColumnOf(c, "responsible_key")->identity_ = true;
  });
  Show(grid);
  ASSERT_EQ(grid.State(), gmQuery);
  EXPECT_EQ(grid.ColWidths(0), 16) << "the header grid keeps its indicator width in query state";
  const int number = grid.GetColumnIndex("matter_number");
  const int name = grid.GetColumnIndex("matter_name");
  // Two ways of counting columns meet here: GetColumnIndex leaves the indicator column out,
  // SelectColumn counts it. IndicatorOffset converts the first into the second.
  ASSERT_TRUE(grid.SelectColumn(number + grid.IndicatorOffset));
  TypeIntoCell(grid, "M-2024-0002");
  EXPECT_EQ(grid.GetCellText(number, 0), "M-2024-0002");

  // Find turns the criterion row into a search and moves the grid from query to browse state.
  // Record 0 then no longer holds the criterion but the one matter it matched, the one with key 2.
  ASSERT_TRUE(grid.Find());
  EXPECT_EQ(grid.State(), gmBrowse);
  ASSERT_EQ(grid.GetRecordCount(), 1);
  EXPECT_EQ(grid.GetCellText(name, 0), "Contract review 2");

  grid.SetCurrentRecord(0);
  ASSERT_TRUE(grid.SelectColumn(name + grid.IndicatorOffset));
  // The key is typed at the end of the existing text, so the name becomes "Contract review 2X"
  // instead of being replaced.
  TypeIntoCell(grid, "X");
  EXPECT_TRUE(grid.GetRecordModified(0));
  ASSERT_TRUE(grid.Commit(true));
  EXPECT_EQ(Stored(grid, "select matter_name from matter where matter_key = 2").ToString(), "Contract review 2X");
  EXPECT_FALSE(grid.GetModified());

  // Read before the new record exists, because saving it takes a number from this counter. The key
  // is then compared with "at least" and not with equality.
  const int next_before = Stored(grid, "select NextNum from NextNumbers where FieldName = 'MATTER_KEY'").ToInt();
  grid.New();
  ASSERT_TRUE(grid.SelectColumn(name + grid.IndicatorOffset));
  TypeIntoCell(grid, "New matter");
  // The find left one record, so the new one is record 1, and the calls below use that index.
  ASSERT_EQ(grid.GetRecordCount(), 2);
  EXPECT_EQ(grid.GetCellText(number, 1), "M-E2E-1110") << "Initial 5 gives InitialValue";
  ASSERT_TRUE(grid.Commit(true)) << grid.Dataset()->GetRecordMessages(1);
  const int key = grid.GetAsInteger(grid.GetColumnIndex("matter_key"), 1);
  EXPECT_GE(key, next_before) << "the key comes from GetNextNNumbers";
  EXPECT_EQ(grid.GetAsInteger(grid.GetColumnIndex("responsible_key"), 1), key) << "one identity, one key";
  EXPECT_EQ(Stored(grid, "select matter_name from matter where matter_key = " + std::to_string(key)).ToString(),
            "New matter");
  EXPECT_EQ(Stored(grid, "select responsible_key from matter where matter_number = 'M-E2E-1110'").ToInt(), key);
  EXPECT_TRUE(grid.GetRecordStored(1));
}

// A row typed into the trailing row of a filtered grid is a record of its own: one new matter is
// saved, and no row the filter hides, before or after the shown ones, is changed.
TEST_P(GridQueryTest, ANewRowOfAFilteredGridIsSavedAsOneNewRecordAndLeavesHiddenRowsAlone) {
  // Both columns with initial values are ones the typed row leaves empty: the test types nothing
  // but a name, and the commit has to find the number and the client already filled in.
  TGridManager& grid = Matters(gmBrowse, [](TGridComponent& c) {
    TColumnComponent* number = ColumnOf(c, "matter_number");
    number->initial_ = 5;
    number->initialValue_ = "M-FILTER-1";
    TColumnComponent* client = ColumnOf(c, "client_key");
    client->initial_ = 5;
    client->initialValue_ = "14";
    ColumnOf(c, "matter_key")->identity_ = true;
  });
  Show(grid);
  const std::string all_rows = "select count(*) from matter";
  const int rows_before = Stored(grid, all_rows).ToInt();
  // Taken before the new row is saved. It bounds the comparison of names to the old matters and
  // also serves as the lower limit for the new key.
  const int last_key = Stored(grid, "select max(matter_key) from matter").ToInt();
  // Takes a snapshot of name and status for the keys 1 to `last_key`, straight from the table. The
  // status is included because the filter works on it. The new matter gets a higher key, so it
  // stays out of the second snapshot and the two can be compared whole.
  auto names = [&] {
    std::vector<std::string> texts;
    for (int key = 1; key <= last_key; ++key)
      texts.push_back(
          Stored(grid, "select matter_name || '|' || status from matter where matter_key = " + std::to_string(key))
              .ToString());
    return texts;
  };
  const std::vector<std::string> names_before = names();
  grid.SetDatasetFilter("status = 'Pending'");
  const int shown = grid.GetRecordCount();
  ASSERT_GT(shown, 0);
  ASSERT_LT(shown, rows_before) << "the filter hides rows";
  const int name = grid.GetColumnIndex("matter_name");
  // Records count from 0, so with `shown` records the index `shown` is the trailing empty row,
  // where typing starts a new record.
  grid.SetCurrentRecord(shown);
  ASSERT_TRUE(grid.SelectColumn(name + grid.IndicatorOffset));
  TypeIntoCell(grid, "Filtered entry");
  ASSERT_EQ(grid.GetRecordCount(), shown + 1);
  EXPECT_EQ(grid.GetCellText(name, shown), "Filtered entry");
  EXPECT_TRUE(grid.GetRecordNew(shown));
  // A typed value that landed in a neighbouring record would show up here, before the commit, as a
  // modified flag on one of the shown rows.
  for (int record = 0; record < shown; ++record) EXPECT_FALSE(grid.GetRecordModified(record)) << record;
  ASSERT_TRUE(grid.Commit(true)) << grid.Dataset()->GetRecordMessages(shown);
  EXPECT_EQ(Stored(grid, all_rows).ToInt(), rows_before + 1);
  // Name and number are checked in one condition, so the typed value and the initial value must
  // have reached the same row.
  EXPECT_EQ(Stored(grid,
                   "select count(*) from matter where matter_name = 'Filtered entry' and "
                   "matter_number = 'M-FILTER-1'")
                .ToInt(),
            1);
  EXPECT_EQ(names(), names_before) << "no other matter changed";
  EXPECT_GT(Stored(grid, "select matter_key from matter where matter_number = 'M-FILTER-1'").ToInt(), last_key);
}

// Takes a tab grid into query state and back, then a header grid that may not search. The header
// grid keeps width 16 in query state, as the first test checks, while the tab grid goes from 16 to
// 27 and back again.
TEST_P(GridQueryTest, QueryStateWidensATabGridsIndicatorAndFindNeedsCanFind) {
  TGridManager& tab = OpenGrid(kPartiesGrid, 1122, gmBrowse);
  tab.SetState(gmQuery);
  EXPECT_EQ(tab.ColWidths(0), 27);
  // The grid's state and the data set's mode are separate values that have to change together, so
  // both directions are checked on the data set as well.
  EXPECT_EQ(tab.Dataset()->GetMode(), smQuery);
  tab.ExitQueryMode();
  EXPECT_EQ(tab.ColWidths(0), 16);
  EXPECT_EQ(tab.Dataset()->GetMode(), smBrowse);

  TGridManager& grid = Matters(gmQuery);
  grid.CanFind = false;
  EXPECT_FALSE(grid.Find());
  EXPECT_EQ(grid.State(), gmQuery) << "a refused find keeps the state";
}

TEST_P(GridQueryTest, SwitchingInsertAndBrowseWithFullRightsChangesOnlyTheState) {
  TGridManager& grid =
      Matters(gmBrowse, [](TGridComponent& c) { c.SetStateChangedCode(Hook("StateChangedCode", "Log('state')", &c)); });
  // Activation may log something of its own, so the log is emptied after it and before the state
  // changes under test.
  grid.ActivateGrid();
  log.clear();
  grid.SetState(gmInsert);
  grid.SetState(gmBrowse);
  EXPECT_TRUE(log.empty());
  // With one right taken away the same change to gmInsert is no longer silent. The expected log
  // has exactly one entry, so a notification that ran twice would fail too.
  grid.CanAdd = false;
  grid.SetState(gmInsert);
  EXPECT_EQ(log, std::vector<std::string>{"state"}) << "with limited rights the state notification runs";
}

TEST_P(GridQueryTest, AFooterGridsOnFindCodeIsReportedAndTheFindStillRuns) {
  // The grid is assembled step by step here, because OnFindCode must be on the component before
  // MakeGrid takes it over. The rights and the data set key are then set by hand.
  auto component = BuildGridComponent(kPartiesGrid);
  component->SetOnFindCode(Hook("OnFindCode", "Log('on find')", component.get()));
  TGridManager& grid = MakeGrid(std::move(component));
  grid.CanAdd = grid.CanUpdate = grid.CanFind = grid.CanDelete = true;
  grid.SetDatasetKey(1122);
  grid.ActivateDataset(gmQuery);
  // The result is left unchecked on purpose of the test: what counts is the single reported
  // message and the state the server is left in.
  grid.Find();
  EXPECT_EQ(errors_.Count("TGridManager.Find: OnFindCode cannot be put on a footer grid. Please put it on the "
                          "dataset instead."),
            1);
  EXPECT_TRUE(log.empty()) << "the footer's OnFindCode is not run";
  // Find sets up the server for its own run and has to undo that afterwards. With no script on the
  // data set, both the find script and the grid manager must be null again.
  EXPECT_EQ(grid.Dataset()->Server()->Setup().FindScript, nullptr) << "the server's find script is restored";
  EXPECT_EQ(grid.Dataset()->Server()->GridManager(), nullptr) << "and its committing grid";
}

TEST_P(GridQueryTest, CommitScriptsAnsweringNothingProceedFalseStopsOrRollsBack) {
  struct TCase {
    const char* before;
    const char* during;
    bool saved;
  };
  // The scripts run in the order before, during. A script that sets no Result lets the commit go
  // on. False from the first stops it before the second runs; False from the second comes after
  // both have run, and the table still has to show the old name.
  const TCase cases[] = {
      {"Log('before')", "Log('during')", true},
      {"begin Log('before'); Result := False end", "Log('during')", false},
      {"Log('before')", "begin Log('during'); Result := False end", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " / " + c.during);
    TGridManager& grid = Matters(gmBrowse, [&](TGridComponent& component) {
      component.SetBeforeCommitCode(Hook("BeforeCommitCode", c.before, &component));
      component.SetDuringTransactionCode(Hook("DuringTransactionCode", c.during, &component));
    });
    const int name = grid.GetColumnIndex("matter_name");
    int record = 0;
    // Looks the record up by its key and does not rely on the row order. If key 2 is absent the
    // loop ends at the record count, which the assertion below catches.
    while (record < grid.GetRecordCount() && grid.GetAsInteger(grid.GetColumnIndex("matter_key"), record) != 2)
      ++record;
    ASSERT_LT(record, grid.GetRecordCount());
    const std::string before = Stored(grid, "select matter_name from matter where matter_key = 2").ToString();
    // Clears whatever opening the grid has logged, so the final comparison sees the commit scripts
    // alone.
    log.clear();
    grid.SetAsString(name, record, before + "!");
    EXPECT_EQ(grid.Commit(true), c.saved);
    EXPECT_EQ(Stored(grid, "select matter_name from matter where matter_key = 2").ToString(),
              c.saved ? before + "!" : before);
    if (!c.saved) {
      EXPECT_TRUE(grid.GetRecordModified(record)) << "a failed commit keeps the change";
      EXPECT_EQ(grid.GetCellText(name, record), before + "!");
    }
    // Derives the expected log from the script text: "False" in the before script means the during
    // script never got its turn. In the third case "False" stands in the during script, so both
    // entries are expected.
    const bool vetoed_before = std::string(c.before).find("False") != std::string::npos;
    const std::vector<std::string> ran =
        vetoed_before ? std::vector<std::string>{"before"} : std::vector<std::string>{"before", "during"};
    EXPECT_EQ(log, ran);
    // The cases share one database and the first one saves "Contract review 2!". Putting the name
    // back lets the next case start from the same row.
    grid.Dataset()->Server()->ExecStatement("update matter set matter_name = 'Contract review 2' where matter_key = 2");
  }
}

TEST_P(GridQueryTest, ACellsRequiredAttributeOverridesItsColumnsSettingInTheCheck) {
  // A record whose cells have no attributes follows the columns' Required settings; an
  // attribute object of the record or of another cell does not stand for the name cell's.
  enum TAttribute { kNone, kRecordColour, kOtherCell, kCellRequired, kCellNotRequired };
  // `missing` is the expected outcome: whether the check must report the empty name.
  struct Case {
    const char* column_required;
    TAttribute attribute;
    bool missing;
  };
  // Cell setting 1 makes a value required and 2 makes it not required, each against the column. So
  // an unset column with cell value 1 is reported, and "Y" with cell value 2 is not. A colour on
  // the record or a setting on the number cell leaves the column's setting in force.
  const Case cases[] = {
      {"Y", kNone, true},      {"", kNone, false},        {"Y", kRecordColour, true},     {"", kRecordColour, false},
      {"Y", kOtherCell, true}, {"", kCellRequired, true}, {"Y", kCellNotRequired, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column_required) + " attribute " + std::to_string(c.attribute));
    TGridManager& grid =
        Matters(gmBrowse, [&](TGridComponent& g) { ColumnOf(g, "matter_name")->SetRequired(c.column_required); });
    const int number = grid.GetColumnIndex("matter_number");
    const int name = grid.GetColumnIndex("matter_name");
    // Setting a value at index GetRecordCount adds a record, so the count grows by one and the new
    // record is the last. Its number is filled and its name is left empty, which is what the check
    // has to notice.
    grid.SetCellValue(number, grid.GetRecordCount(), Variant(std::string("M-ATT")));
    const int record = grid.GetRecordCount() - 1;
    ASSERT_TRUE(grid.GetRecordModified(record));
    switch (c.attribute) {
      case kNone: break;
      // Column -1 addresses the record as a whole, not a cell, so this gives the record an
      // attribute object without giving the name cell one.
      case kRecordColour: grid.SetCellBackgroundColor(-1, record, 0x00FF00); break;
      case kOtherCell: grid.SetCellRequired(number, record, 2); break;
      case kCellRequired: grid.SetCellRequired(name, record, 1); break;
      case kCellNotRequired: grid.SetCellRequired(name, record, 2); break;
    }
    bool raised = false;
    // The check is called from inside a script function because there it raises an exception
    // instead of asking the user. The exception is caught within the function, so it does not
    // travel through the script engine.
    ovra_->Functions->Member("Probe", [&](std::vector<Variant>&, bool) {
      try {
        grid.CheckRequiredFields(record);
      } catch (const EMissingColException& e) {
        // The text is compared in full: the flag stays false if the list names another column or
        // more than one.
        raised = std::string(e.what()) == "Missing Columns Name";
      }
      return Variant();
    });
    // Run directly, not given to the component: the test holds it.
    const std::unique_ptr<TOvraProc> probe(Hook("RecordChangedCode", "Probe", grid.GridComponent()));
    grid.RunHook(probe.get(), grid.GridComponent(), "probe", "RecordChangedCode");
    EXPECT_EQ(raised, c.missing);
  }
}

TEST_P(GridQueryTest, ACommitWithoutChangesReappliesTheFilterAndKeepsTheRecordByKey) {
  TGridManager& grid = Matters(gmBrowse);
  // More than three records are needed for the check on the position below. Among three, reversing
  // the order leaves record 1 in the middle, where it was; among four it moves from 1 to 2.
  ASSERT_GT(grid.GetRecordCount(), 3);
  const int key_col = grid.GetColumnIndex("matter_key");
  grid.SetCurrentRecord(1);
  const int key = grid.GetAsInteger(key_col, 1);
  // A descending order waits for the next application of the filter.
  grid.Dataset()->ClearSort();
  grid.Dataset()->AddToSort(grid.GetColumnComponent(key_col), grid.GetDataIndex(key_col), false);
  // Marks the grid as modified although no record has changed, so Commit has work to do but
  // nothing to save.
  grid.SetModifiedFlag(true);
  ASSERT_TRUE(grid.Commit(true));
  EXPECT_FALSE(grid.GetModified());
  EXPECT_GT(grid.GetAsInteger(key_col, 0), grid.GetAsInteger(key_col, 1)) << "the filter and sort were applied";
  // The position must differ while the key stays the same. Together these two checks tell a record
  // that was followed by its key from a position that was merely kept.
  EXPECT_NE(grid.GetCurrentRecord(), 1);
  EXPECT_EQ(grid.GetAsInteger(key_col, grid.GetCurrentRecord()), key) << "the current record is kept by its key";
}

TEST_P(GridQueryTest, AMissingRequiredFieldRaisesInAScriptAndClearRemovesTheNewRecord) {
  for (bool single_new_row : {true, false}) {
    SCOPED_TRACE(single_new_row ? "single new row" : "several new rows");
    TGridManager& grid = Matters(gmBrowse, [&](TGridComponent& c) {
      ColumnOf(c, "matter_name")->SetRequired("Y");
      // Decides what Clear does with the unfinished record: with a single new row it leaves the
      // grid, otherwise it stays in the list marked as deleted.
      c.singleNewRow_ = single_new_row;
    });
    const int number = grid.GetColumnIndex("matter_number");
    grid.SetCellValue(number, grid.GetRecordCount(), Variant(std::string("M-REQ")));
    const int record = grid.GetRecordCount() - 1;
    ASSERT_TRUE(grid.GetRecordModified(record));

    bool raised = false;
    ovra_->Functions->Member("Probe", [&](std::vector<Variant>&, bool) {
      try {
        grid.CheckRequiredFields(record);
      } catch (const EMissingColException& e) {
        raised = std::string(e.what()) == "Missing Columns Name";
      }
      return Variant();
    });
    TOvraProc* probe = Hook("RecordChangedCode", "Probe", grid.GridComponent());
    // Unlike in the test of the cell attributes, the hook is handed to the component here, so the
    // test keeps a plain pointer and does not delete it.
    grid.GridComponent()->SetRecordChangedCode(probe);
    grid.RunHook(probe, grid.GridComponent(), "probe", "RecordChangedCode");
    EXPECT_TRUE(raised) << "inside a script the check raises at once";

    const int count = grid.GetRecordCount();
    // The answer has to be queued before the call, because outside a script the check opens a
    // modal dialog and does not return until it is answered.
    testing_support::AnswerNextModal("Clear");
    EXPECT_TRUE(grid.CheckRequiredFields(record));
    if (single_new_row)
      EXPECT_EQ(grid.GetRecordCount(), count - 1) << "the new record is removed";
    else
      EXPECT_TRUE(grid.GetRecordDeleted(record)) << "the new record is marked deleted";
  }
}

TEST_P(GridQueryTest, InitialCodesGiveRunningNumbersCopiesFirstRecordMarksAndUpdateStamps) {
  // Each code sits on a column of its own, so one inserted row shows all five results side by
  // side. The columns are chosen for the test; their names do not matter to the codes.
  TGridManager& grid = Matters(gmBrowse, [](TGridComponent& c) {
    ColumnOf(c, "owner_key")->initial_ = 1011;
    ColumnOf(c, "group_key")->initial_ = 11;
    ColumnOf(c, "status")->initial_ = 12;
    ColumnOf(c, "permissions")->initial_ = 7;
    ColumnOf(c, "responsible_key")->initial_ = 10;
  });
  // Running numbers and the first-record mark depend on the records already present, so the grid
  // is emptied first. Otherwise "1" and "Y" would not fall on the first inserted row.
  grid.Dataset()->ClearActiveBuffer();
  grid.ResetDisplay(-1);
  ASSERT_EQ(grid.GetRecordCount(), 0);
  for (int i = 0; i < 3; ++i) grid.InsertRow({nullptr}, {nullptr});
  ASSERT_EQ(grid.GetRecordCount(), 3);
  struct TCase {
    const char* column;
    std::vector<std::string> texts;
  };
  // Each entry lists the texts of records 0, 1 and 2. Code 11 counts up, while 1011 gives "1"
  // three times. Code 12 marks the first record "Y" and the others "N". Code 7 leaves a new record
  // empty, and code 10 gives the key of the session's user.
  const TCase cases[] = {
      {"owner_key", {"1", "1", "1"}},
      {"group_key", {"1", "2", "3"}},
      {"status", {"Y", "N", "N"}},
      {"permissions", {"", "", ""}},
      {"responsible_key", std::vector<std::string>(3, std::to_string(Session().UserEntityKey()))},
  };
  for (const TCase& c : cases)
    for (int record = 0; record < 3; ++record)
      EXPECT_EQ(grid.GetCellText(grid.GetColumnIndex(c.column), record), c.texts[static_cast<std::size_t>(record)])
          << c.column << " " << record;
  // Code 7 stamps a stored record that is saved again.
  grid.SetRecordStored(0, true);
  grid.ApplyUpdateStamps(0);
  EXPECT_FALSE(grid.GetCellText(grid.GetColumnIndex("permissions"), 0).empty());
}

TEST_P(GridQueryTest, TheQueryIsDescribedRowByRowWithItsConnectorsAndTheIndicatorHints) {
  TGridManager& grid = Matters(gmQuery);
  const int number = grid.GetColumnIndex("matter_number");
  for (int record = 0; record < 3; ++record) grid.SetCell(number, record, ("t" + std::to_string(record + 1)).c_str());
  // Column -1 gives the information of the record itself, where the connector of a query row is
  // kept.
  grid.Dataset()->GetCellInfoForUpdate(-1, 1)->SetQueryRowFlags(bqOr);
  grid.Dataset()->GetCellInfoForUpdate(-1, 2)->SetQueryRowFlags(bqTerminate | bqAnd);
  // Three criteria, the title row and the trailing empty row make five.
  ASSERT_EQ(grid.RowCount(), 5);
  // Row 1 joins the open group with OR. Row 2 carries the terminate flag, so the group of t1 and
  // t2 is closed first and AND then opens a new group holding t3.
  EXPECT_EQ(grid.GetSearchCriteriaDescription(""), "((Number is t1)\r\nOR (Number is t2))\r\nAND ((Number is t3))");

  struct TCase {
    int record;
    int flags;
    const char* code;
    const char* description;
    bool right;
  };
  // The cases build on each other, since flags set for one record stay for the next case. Row 2
  // still terminates a group from above, which is why row 0 shows "(" although its own flag is
  // bqOr. Record 3 is the trailing row, where the last group ends.
  const TCase cases[] = {
      {0, bqOr, "(", "Start with expression", false},
      {1, bqOr, "|", "OR Criteria", false},
      {1, bqOr | bqNot, "|!", "OR Criteria; Does not match Criteria", true},
      {1, bqAnd | bqNoRecords, "&x", "AND Criteria; Contains no records", true},
      {1, bqFilter, "flt", "Filter with Criteria", false},
      {1, bqFilterAndFind | bqAnd | bqTerminate, ")ff&(", "Filter And Find (AND Criteria)", false},
      {2, bqTerminate | bqAnd, ")&(", "AND Criteria between Expressions", false},
      {3, 0, ")", "End Expression", false},
  };
  for (const TCase& c : cases) {
    // The trailing row is no record and has no flags to set; its code follows from the rows above
    // it.
    if (c.record < 3) grid.Dataset()->GetCellInfoForUpdate(-1, c.record)->SetQueryRowFlags(c.flags);
    const TQueryRowCode code = grid.GetQueryRowCode(c.record);
    EXPECT_EQ(code.Code, c.code) << c.record << " " << c.flags;
    EXPECT_EQ(code.Description, c.description);
    EXPECT_EQ(code.RightAligned, c.right);
    // IndicatorHint takes a grid row and not a record, so the title row is added: record 1 is grid
    // row 2.
    EXPECT_EQ(grid.IndicatorHint(c.record + grid.TitleOffset), c.description);
  }
  // Without groups the first row has no code and the trailing row a blank.
  for (int record = 0; record < 3; ++record) grid.Dataset()->GetCellInfoForUpdate(-1, record)->SetQueryRowFlags(bqOr);
  EXPECT_EQ(grid.GetQueryRowCode(0).Code, "");
  EXPECT_EQ(grid.GetQueryRowCode(3).Code, " ");

  TGridManager& browse = Matters(gmBrowse);
  ASSERT_GE(browse.GetRecordCount(), 3);
  EXPECT_EQ(browse.IndicatorHint(browse.RowCount() - 1), "New record");
  // With one title row, grid row 3 holds the record with index 2. The hint counts from one for the
  // reader, hence "Record 3". Row 0 is the title and has no hint.
  EXPECT_EQ(browse.IndicatorHint(3), "Record 3 of " + std::to_string(browse.GetRecordCount()));
  EXPECT_EQ(browse.IndicatorHint(0), "");
}

// Every terminated expression owes its own closing parenthesis at the end of the text.
TEST_P(GridQueryTest, EachTerminatedExpressionIsClosed) {
  TGridManager& grid = Matters(gmQuery);
  const int number = grid.GetColumnIndex("matter_number");
  for (int record = 0; record < 4; ++record) grid.SetCell(number, record, ("t" + std::to_string(record + 1)).c_str());
  ASSERT_EQ(grid.GetRecordCount(), 4);
  grid.Dataset()->GetCellInfoForUpdate(-1, 1)->SetQueryRowFlags(bqOr);
  // Two terminated groups need two levels around the start: the text opens with "(((" where the
  // single terminator of the test above gives "((". The additional level stays open across the AND
  // group and is closed after t4, which therefore ends in three parentheses.
  grid.Dataset()->GetCellInfoForUpdate(-1, 2)->SetQueryRowFlags(bqTerminate | bqAnd);
  grid.Dataset()->GetCellInfoForUpdate(-1, 3)->SetQueryRowFlags(bqTerminate | bqOr);
  EXPECT_EQ(grid.GetSearchCriteriaDescription(""),
            "(((Number is t1)\r\nOR (Number is t2))\r\nAND ((Number is t3))\r\nOR ((Number is t4)))");
}

TEST_P(GridQueryTest, AttributesRepaintTranslatePermissionsAndRefuseTheTrailingRow) {
  auto component = BuildGridComponent();
  // The counting subclass cannot come from the fixture's own helper, so it is added to the
  // fixture's list by hand. The list then owns it like any other grid, and the reference stays
  // valid for the test.
  grids_.push_back(std::make_unique<TCountingGrid>(std::move(component)));
  auto& grid = static_cast<TCountingGrid&>(*grids_.back());
  grid.InstanceID = 99;
  grid.CanAdd = grid.CanUpdate = grid.CanFind = grid.CanDelete = true;
  grid.SetDatasetKey(kMattersDataSet);
  grid.ActivateDataset(gmBrowse);
  const int name = grid.GetColumnIndex("matter_name");

  grid.SetCellBackgroundColor(-1, 1, 0x00FF00);
  EXPECT_EQ(grid.GetCellBackgroundColor(-1, 1), 0x00FF00);
  EXPECT_EQ(grid.GetCellBackgroundColor(name, 1), clNone) << "the record's colour is not a cell's";

  // Scripts and the data set number the rights differently. Here 5 is read (4) plus delete (1) for
  // the script, and read (1) plus delete (4) in the data set, so the sum happens to be equal.
  // Write is in neither, which the last check of the three confirms.
  grid.SetRecordPermissions(1, 5);
  EXPECT_EQ(grid.Dataset()->GetPermissions(1), 1 | 4) << "automation 4 and 1 are read and delete";
  EXPECT_EQ(grid.GetRecordPermissions(1), 5);
  EXPECT_TRUE(grid.RecordLacksWrite(1));

  TColumnComponent* column = grid.GetColumnComponent(name);
  column->GetInternalControl();
  column->readOnly_ = true;
  grid.SetCurrentRecord(0);
  // A cell can add a restriction to its column but not remove one. This differs from the required
  // setting, where 2 on a cell does override the column.
  grid.SetCellReadOnly(name, 0, 2);
  EXPECT_TRUE(grid.IsCellReadOnly(name, 0)) << "2 does not lift the column's read-only";

  // Writing an attribute to the trailing row raises, while reading one there quietly gives 0, as
  // the check after this block shows.
  try {
    grid.SetCellRequired(name, grid.GetRecordCount(), 1);
    ADD_FAILURE() << "the trailing row has no attributes";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "This cell cannot accept a CellRequired?");
  }
  EXPECT_EQ(grid.GetCellRequired(name, grid.GetRecordCount()), 0);

  EXPECT_FALSE(grid.GetRecordBookmarked(grid.GetRecordCount()));
  grid.SetRecordBookmarked(2, true);
  EXPECT_TRUE(grid.HasBookmarks());

  grid.SetState(gmInsert);
  // The index equal to the record count is the trailing row; -1 in the next line stands for the
  // current record.
  grid.SetCurrentRecord(grid.GetRecordCount());
  EXPECT_TRUE(grid.IsNewRecord(-1));

  // Refreshes already waiting from the calls above are run first, so that they are not counted
  // with the ones under test.
  QApplication::processEvents();
  grid.refreshes = 0;
  // Alternates between 6 and 7 so that each call is a real change. The refresh is left to the
  // event loop, and twenty requests must merge into one by the time the events have been
  // processed.
  for (int i = 0; i < 20; ++i) grid.SetRecordPermissions(0, i % 2 ? 7 : 6);
  QApplication::processEvents();
  EXPECT_EQ(grid.refreshes, 1) << "twenty permission changes, one refresh";
}

TEST_P(GridQueryTest, TheEditorsReadOnlyStateFollowsEachRecordsRightsAsTheGridMoves) {
  TGridManager& grid = OpenGrid(testing_support::kMattersGrid, kMattersDataSet, gmBrowse, true);
  // Every move lays out the columns again (a header grid leaves that to its record commands).
  auto move = [&](int record) {
    grid.SetCurrentRecord(record);
    grid.UpdateColumnStates(nullptr);
  };
  ASSERT_GE(grid.GetRecordCount(), 3);
  ASSERT_GE(grid.GetColumnCount(), 3);
  // Display column 0 is read-only itself; 1 and 2 are editable unless the record or cell says not.
  TColumnComponent* fixed = grid.GetColumnComponent(0);
  TColumnComponent* first = grid.GetColumnComponent(1);
  TColumnComponent* second = grid.GetColumnComponent(2);
  for (TColumnComponent* column : {fixed, first, second}) {
    column->GetInternalControl();
    ASSERT_NE(column->Editor(), nullptr);
    // Set for all three columns, not just the fixed one, so that the other two start out editable
    // whatever their stored setting is.
    column->readOnly_ = column == fixed;
  }
  // The restriction on record 1 covers the whole record, so both editable columns become read-only
  // there. The cell setting in the next line touches column 2 of record 2 alone.
  grid.Dataset()->SetPermissions(1, 1);  // read only: no write bit
  grid.SetCellReadOnly(2, 2, 1);
  // Record 3 has attribute objects, but not a read-only one for these columns.
  ASSERT_GE(grid.GetRecordCount(), 4);
  grid.SetCellBackgroundColor(-1, 3, 0x00FF00);
  grid.SetCellReadOnly(1, 3, 2);
  struct Case {
    int record;
    bool first_read_only, second_read_only;
  };
  // Records 2 and 0 are visited twice, the second time from a different record. The editors must
  // take on a restriction and also give it up again, and not keep what the previous record left.
  const Case cases[] = {{0, false, false}, {1, true, true},  {2, false, true},
                        {3, false, false}, {2, false, true}, {0, false, false}};
  for (const Case& c : cases) {
    move(c.record);
    ASSERT_EQ(grid.GetCurrentRecord(), c.record);
    EXPECT_TRUE(fixed->Editor()->ReadOnly()) << "record " << c.record;
    EXPECT_EQ(first->Editor()->ReadOnly(), c.first_read_only) << "record " << c.record;
    EXPECT_EQ(second->Editor()->ReadOnly(), c.second_read_only) << "record " << c.record;
  }
  // On the trailing new row the grid's add right decides.
  move(grid.GetRecordCount());
  ASSERT_TRUE(grid.IsNewRecord(-1));
  EXPECT_FALSE(first->Editor()->ReadOnly());
  EXPECT_TRUE(fixed->Editor()->ReadOnly());
}

// A tabular grid that is no header grid lays its columns out at each record move itself; what a
// move leaves in the editors is what a whole layout of the same record gives, also after the
// column's own settings or an editor's changed between the moves.
TEST_P(GridQueryTest, ARecordMoveOfATabularGridLeavesTheEditorsAsAWholeLayoutDoes) {
  // The header mark is cleared before the grid opens, because a header grid would leave the layout
  // to its record commands and the move alone would show nothing.
  TGridManager& grid = OpenGrid(testing_support::kMattersGrid, kMattersDataSet, gmBrowse, true,
                                [](TGridComponent& component) { component.SetHeaderOrFooter(' '); });
  ASSERT_FALSE(grid.IsHeaderGrid());
  ASSERT_EQ(grid.GetDisplayMode(), dmTabular);
  ASSERT_GE(grid.GetRecordCount(), 4);
  ASSERT_GE(grid.GetColumnCount(), 3);
  std::vector<TColumnComponent*> columns;
  for (int c = 0; c < 3; ++c) {
    TColumnComponent* column = grid.GetColumnComponent(c);
    column->GetInternalControl();
    ASSERT_NE(EditorOf(column), nullptr);
    column->readOnly_ = c == 0;
    columns.push_back(column);
  }
  grid.Dataset()->SetPermissions(1, 1);  // read only: no write bit
  grid.SetCellReadOnly(2, 2, 1);
  // The editor properties that a layout may set, copied by value. The defaulted comparison covers
  // all fields, so a field added here is compared without further work.
  struct TState {
    bool read_only, visible, enabled, validate;
    int max_length, char_case;
    std::string label;
    bool label_visible;
    int label_top, label_right;
    bool operator==(const TState&) const = default;
  };
  const auto states = [&] {
    std::vector<TState> all;
    for (TColumnComponent* column : columns) {
      const testing_support::TTestGridEditor& e = *EditorOf(column);
      all.push_back({e.read_only, e.visible, e.enabled, e.validate, e.max_length, e.char_case, e.label.text,
                     e.label.visible, e.label.top, e.label.right});
    }
    return all;
  };
  struct TStep {
    const char* name;
    int record;
    std::function<void()> change;  // made before the move
    bool first_read_only, second_read_only;
  };
  // Changes add up from step to step: a caption, length or case set on a column stays for all
  // later steps. Changes made on an editor itself must not last, since the next move gives the
  // column's settings back. That is why step "an editor's own read-only state" still expects an
  // editable column on record 3.
  const TStep steps[] = {
      {"rights of record 1", 1, {}, true, true},
      {"a read-only cell", 2, {}, false, true},
      {"back to record 0", 0, {}, false, false},
      {"a new caption", 3, [&] { columns[1]->SetCaption("Renamed"); }, false, false},
      {"the caption shown", 1,
       [&] {
         columns[1]->captionVisible_ = true;
         columns[1]->captionLeft_ = 40;
       },
       true, true},
      {"a column's length", 0, [&] { columns[2]->maxLength_ = 12; }, false, false},
      {"an editor's own length", 2, [&] { EditorOf(columns[1])->max_length = 3; }, false, true},
      {"an editor's own read-only state", 3, [&] { EditorOf(columns[2])->read_only = true; }, false, false},
      // The editor's setters between two moves: the next move sees them and gives the
      // column's settings again.
      {"an editor disabled", 0, [&] { EditorOf(columns[1])->SetEnabled(false); }, false, false},
      {"an editor's case", 1, [&] { EditorOf(columns[2])->SetCharCase(2); }, true, true},
      {"an editor out of validation", 3, [&] { EditorOf(columns[1])->SetValidate(false); }, false, false},
      {"the same record's rights again", 0, {}, false, false},
      {"a column disabled", 3, [&] { columns[2]->SetEnabled(false); }, false, false},
      {"a column's case", 0, [&] { columns[1]->charCase_ = 1; }, false, false},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    // Steps that test the move alone carry an empty function, and calling an empty std::function
    // would throw.
    if (step.change) step.change();
    grid.SetCurrentRecord(step.record);
    ASSERT_EQ(grid.GetCurrentRecord(), step.record);
    // Copied before UpdateColumnStates runs. A later copy would hold the result of the full
    // layout, and the comparison would be true whatever the move had done.
    const std::vector<TState> moved = states();
    EXPECT_TRUE(moved[0].read_only);
    EXPECT_EQ(moved[1].read_only, step.first_read_only);
    EXPECT_EQ(moved[2].read_only, step.second_read_only);
    grid.UpdateColumnStates(nullptr);
    EXPECT_TRUE(moved == states()) << "the move left the editors otherwise than a whole layout";
  }
  // The final values show who wins: the length 12 and case 1 come from the columns, and the second
  // column's editor is enabled and validating again although both were switched off on the editor
  // itself. The third stays disabled because there the column was disabled. The label adds a colon
  // to the caption.
  EXPECT_EQ(EditorOf(columns[1])->label.text, "Renamed:");
  EXPECT_EQ(EditorOf(columns[2])->max_length, 12);
  EXPECT_FALSE(EditorOf(columns[2])->enabled);
  EXPECT_TRUE(EditorOf(columns[1])->enabled);
  EXPECT_TRUE(EditorOf(columns[1])->validate);
  EXPECT_EQ(EditorOf(columns[1])->char_case, 1);
}

TEST_P(GridQueryTest, CtrlClickOnAnIndicatorBookmarksARecordButNotTheTrailingRow) {
  TGridManager& grid = Matters(gmBrowse);
  Show(grid);
  // Clicks the middle of the indicator cell of a grid row. The event goes to the viewport because
  // a scroll area receives its mouse events there, and the cell's rectangle is used as a position
  // in it.
  auto click = [&](int row) {
    const TRect r = grid.CellRect(0, row);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  };
  // Grid row 2 is record 1, since the title takes row 0. A second click on the same row must take
  // the bookmark off again, so no bookmark is left when the trailing row is tried.
  click(2);
  EXPECT_TRUE(grid.GetRecordBookmarked(1));
  click(2);
  EXPECT_FALSE(grid.GetRecordBookmarked(1));
  click(grid.RowCount() - 1);
  EXPECT_FALSE(grid.HasBookmarks());
}

}  // namespace
}  // namespace qv
