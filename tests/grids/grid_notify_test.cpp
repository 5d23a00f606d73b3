// The grid's events and the event hooks of its grid and column components: when each fires,
// in which order, the veto rules, silence before activation, and what a failing hook leaves.

#include <gtest/gtest.h>

#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::kMattersDataSet;
using testing_support::OnEveryBackend;
using Lines = std::vector<std::string>;

// DeleteVetoed is static, so the rule is checked without a grid or a dataset. A hook without a
// result, or with Null, lets the delete go.
TEST(GridVetoRules, ADeleteIsVetoedOnlyByAResultThatConvertsToFalse) {
  struct TCase {
    Variant result;
    bool vetoed;
  };
  // The value is converted to a boolean: 0.0 and "False" become false and veto, while "x" has no
  // boolean value and so does not veto.
  const TCase cases[] = {
      {Variant(), false},
      {Variant::Null(), false},
      {Variant(false), true},
      {Variant(0), true},
      {Variant(true), false},
      {Variant(1), false},
      {Variant(-1), false},
      {Variant(7), false},
      {Variant(0.0), true},
      {Variant(std::string("False")), true},
      {Variant(std::string("x")), false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TGridManager::DeleteVetoed(c.result), c.vetoed) << (c.result.IsEmpty() ? "empty" : c.result.ToString());
}

// The expected values match a bitwise negation of integers: not 0 is -1 and not 1 is -2, both
// nonzero and so a veto, while not -1 is 0 and lets the commit go. For real booleans the negation
// is the logical one.
TEST(GridVetoRules, ACommitIsVetoedWhenTheNegatedResultConvertsToTrue) {
  struct TCase {
    Variant result;
    bool vetoed;
  };
  // The results 1 and 7 let a delete go in the table above but veto a commit here, so the two
  // rules cannot share one function.
  const TCase cases[] = {
      {Variant(), false},     {Variant::Null(), false}, {Variant(false), true}, {Variant(0), true},
      {Variant(true), false}, {Variant(-1), false},     {Variant(1), true},     {Variant(7), true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TGridManager::CommitVetoed(c.result), c.vetoed) << (c.result.IsEmpty() ? "empty" : c.result.ToString());
}

class GridNotifyTest : public OnEveryBackend<GridFixture> {
protected:
  // The grid of the Matters grid component with the hooks given as Ovra code.
  TGridManager& GridWithHooks(const std::function<void(TGridComponent&)>& hooks) {
    // The hooks are set while this method still holds the component, because MakeGrid takes it
    // over.
    auto component = BuildGridComponent();
    hooks(*component);
    TGridManager& grid = MakeGrid(std::move(component));
    grid.CanAdd = grid.CanUpdate = grid.CanFind = grid.CanDelete = true;
    // This only selects the dataset. Each test calls ActivateDataset and, where it needs it,
    // ActivateGrid itself, so it can look at the time between the two.
    grid.SetDatasetKey(kMattersDataSet);
    return grid;
  }
};
INSTANTIATE_TEST_SUITE_P(Demo, GridNotifyTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridNotifyTest, StateHooksAreSilentBeforeActivationAndRunStateBeforeClearToFind) {
  TGridManager& grid = GridWithHooks([](TGridComponent& c) {
    c.SetStateChangedCode(Hook("StateChangedCode", "Log('state')", &c));
    c.SetClearToFindCode(Hook("ClearToFindCode", "Log('clear to find')", &c));
    c.SetClearToAddCode(Hook("ClearToAddCode", "Log('clear to add')", &c));
  });
  int events = 0;
  // The owner's event is counted apart from log, which holds only what the script hooks write.
  grid.OnStateChanged = [&](TGridManager&) { ++events; };
  grid.ActivateDataset(gmBrowse);
  grid.SetState(gmQuery);
  grid.RunClearToAddCode();
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_EQ(events, 2) << "the owner's event fires also before activation";

  // The state goes back to gmBrowse while the hooks are still silent, so the line logged next can
  // come only from ActivateGrid.
  grid.SetState(gmBrowse);
  grid.ActivateGrid();
  EXPECT_EQ(log, (Lines{"state"})) << "ActivateGrid runs the state hook once";
  log.clear();
  grid.SetState(gmQuery);
  EXPECT_EQ(log, (Lines{"state", "clear to find"}));
  log.clear();
  // A change to gmBrowse logs just "state"; "clear to add" comes from the explicit call that
  // follows.
  grid.SetState(gmBrowse);
  grid.RunClearToAddCode();
  EXPECT_EQ(log, (Lines{"state", "clear to add"}));
}

// ActivateGrid is not called here, yet the hooks run: the silence before activation that holds for
// the state hooks does not cover the modified and stored hooks.
TEST_P(GridNotifyTest, ModifiedFiresOnlyWhenTheValueChanges) {
  TGridManager& grid = GridWithHooks([](TGridComponent& c) {
    c.SetGridModifiedCode(Hook("GridModifiedCode", "Log('modified')", &c));
    c.SetGridStoredCode(Hook("GridStoredCode", "Log('stored')", &c));
  });
  grid.ActivateDataset(gmBrowse);
  int modified = 0, stored = 0;
  grid.OnGridModified = [&](TGridManager&) { ++modified; };
  grid.OnGridStored = [&](TGridManager&) { ++stored; };
  grid.SetModified(false);
  EXPECT_TRUE(log.empty());
  // The second call changes nothing and is silent, so the three calls give one "modified" and one
  // "stored".
  grid.SetModified(true);
  grid.SetModified(true);
  grid.SetModified(false);
  EXPECT_EQ(log, (Lines{"modified", "stored"}));
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(stored, 1);
  // While the detail view updates, a change is stored without notification.
  log.clear();
  // The flag must be off again before the forced update below, which is expected to notify.
  grid.SetDetailUpdating(true);
  grid.SetModified(true);
  grid.SetDetailUpdating(false);
  EXPECT_TRUE(log.empty());
  // A forced update from the records notifies even when nothing changed.
  grid.UpdateModifiedFromRecords(true);
  EXPECT_EQ(log, (Lines{"stored"}));
}

TEST_P(GridNotifyTest, BeforeDeleteRecordCodeVetoesByItsResultAndIsNotAskedForANewRecord) {
  TGridManager& grid = GridWithHooks([](TGridComponent& c) {
    // @1 is the record number and the result is the answer to the veto question: record 1 gives
    // False and is kept, record 2 gives True and is deleted.
    c.SetBeforeDeleteRecordCode(Hook("BeforeDeleteRecordCode", "begin Log('delete', @1); Result := @1 <> 1 end", &c));
  });
  grid.ActivateDataset(gmBrowse);
  grid.ActivateGrid();
  grid.DeleteRecord(1);
  EXPECT_FALSE(grid.GetRecordDeleted(1)) << "False vetoes";
  grid.DeleteRecord(2);
  EXPECT_TRUE(grid.GetRecordDeleted(2)) << "True lets it go";
  EXPECT_EQ(log, (Lines{"delete 1", "delete 2"}));
  // A failing hook can be reported in the trace without raising, so the trace is searched as well.
  for (const std::string& call : trace_.calls)
    if (call.find("exception") != std::string::npos) ADD_FAILURE() << call;
  log.clear();
  const int count = grid.GetRecordCount();
  // The index equal to the record count addresses the row after the last one, so this write
  // appends a record that has not been stored.
  grid.SetCellValue(grid.GetColumnIndex("matter_name"), count, Variant(std::string("Fresh")));
  grid.DeleteRecord(count);
  EXPECT_TRUE(log.empty()) << "a record never stored needs no veto";
  // The new record is removed outright and the count falls back, whereas the stored record 2 above
  // stays in the grid marked as deleted.
  EXPECT_EQ(grid.GetRecordCount(), count);
}

TEST_P(GridNotifyTest, ARaisingProtectedHookIsReportedNotRaised) {
  TGridManager& grid = GridWithHooks([](TGridComponent& c) {
    c.SetStateChangedCode(Hook("StateChangedCode", "Raise 'state broke'", &c));
    c.SetRecordCountChangedCode(Hook("RecordCountChangedCode", "Raise 'count broke'", &c));
  });
  grid.ActivateDataset(gmBrowse);
  grid.ActivateGrid();
  // ActivateGrid has already run the raising state hook once, so its report is dropped here;
  // otherwise state_reported could be true without the SetState below.
  trace_.calls.clear();
  EXPECT_NO_THROW(grid.SetState(gmQuery));
  // The new state stays in force although its hook raised; in the same way AddRow keeps its row
  // below.
  EXPECT_EQ(grid.State(), gmQuery);
  grid.SetState(gmBrowse);
  const int count = grid.GetRecordCount();
  EXPECT_NO_THROW(grid.AddRow());
  EXPECT_EQ(grid.GetRecordCount(), count + 1);
  bool state_reported = false, count_reported = false;
  // Both flags accumulate over all the calls, so the order of the reports and other trace lines
  // between them do not matter.
  for (const std::string& text : trace_.calls) {
    state_reported = state_reported || text.find("state broke") != std::string::npos;
    count_reported = count_reported || text.find("count broke") != std::string::npos;
  }
  EXPECT_TRUE(state_reported);
  EXPECT_TRUE(count_reported);
}

TEST_P(GridNotifyTest, AnRCalculationRunsAfterItsFieldHookAndIsNoUserEdit) {
  // The pointer is declared outside the lambda because the UserEdit function and the checks at the
  // end use the same column after the grid is built.
  TColumnComponent* name = nullptr;
  TGridManager& grid = GridWithHooks([&](TGridComponent& c) {
    name = dynamic_cast<TColumnComponent*>(c.ChildRelated("matter_name"));
    ASSERT_NE(name, nullptr);
    name->whenCalculated_ = 'R';
    name->SetWhenFieldChanges(Hook("WhenFieldChanges", "Log('field', UserEdit)", name));
    name->SetCalculationCode(Hook("CalculationCode", "begin Log('calc', UserEdit); Result := 'Calculated' end", name));
    c.SetRecordChangedCode(Hook("RecordChangedCode", "Log('record')", &c));
    c.headerOrFooter_ = 'F';  // a header grid's record changes are the notebook's
  });
  // UserEdit reads the column's flag at the moment a script calls it, so the log shows the value
  // during the run. It must be registered before activation, when the hooks may start to run.
  ovra_->Functions->Member("UserEdit", [&](std::vector<Variant>&, bool) { return Variant(name->UserModified()); });
  grid.ActivateDataset(gmBrowse);
  grid.ActivateGrid();
  log.clear();
  grid.SetCurrentRecord(2);
  // Moving to record 2 runs the grid's record hook, then the field hook, then the calculation;
  // both column scripts see UserEdit as False, though the flag is True again afterwards.
  EXPECT_EQ(log, (Lines{"record", "field False", "calc False"}));
  EXPECT_TRUE(name->UserModified()) << "restored after the scripts";
  EXPECT_EQ(grid.GetCellText(grid.GetColumnIndex("matter_name"), 2), "Calculated");
  EXPECT_FALSE(grid.BypassEditors());
}

TEST_P(GridNotifyTest, CurrentRecordChangesAreSilentUntilActivation) {
  TGridManager& grid = GridWithHooks([](TGridComponent& c) {
    c.SetRecordChangedCode(Hook("RecordChangedCode", "Log('record')", &c));
    c.headerOrFooter_ = 'F';
  });
  std::vector<int> records;
  // Unlike OnStateChanged, this owner's event is also held back until activation.
  grid.OnRecordChanged = [&](TGridManager&, int record) { records.push_back(record); };
  grid.ActivateDataset(gmBrowse);
  grid.SetCurrentRecord(1);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(records.empty());
  grid.ActivateGrid();
  log.clear();
  grid.SetCurrentRecord(3);
  // Only log was cleared after ActivateGrid, so the single entry 3 also shows that activation
  // raised no OnRecordChanged and that the earlier move to record 1 was not delivered late.
  EXPECT_EQ(records, std::vector<int>{3});
  EXPECT_EQ(log, (Lines{"record"}));
}

TEST_P(GridNotifyTest, AFailingCalculationLeavesTheRowAndTheCellsItWasAskedFor) {
  auto component = BuildGridComponent();
  // The dataset has no column of this name, so the grid treats it as calculated, which the
  // Calculated check below confirms.
  TColumnComponent& calculated = AddColumn(*component, "no_such_column", 99);
  calculated.SetCalculationCode(Hook("CalculationCode", "Raise 'no value'", &calculated));
  TGridManager& grid = MakeGrid(std::move(component));
  grid.SetDatasetKey(kMattersDataSet);
  grid.ActivateDataset(gmBrowse);
  grid.ActivateGrid();
  // The current record differs from records 3 and 4, whose cells are read below, so a row left
  // moved by the calculation would show.
  grid.SetCurrentRecord(1);
  const int col = grid.GetColumnIndex("no_such_column");
  ASSERT_GE(col, 0);
  ASSERT_TRUE(grid.DisplayColumnEntry(col).Calculated);
  errors_.shown.clear();
  // The failure does not reach the caller: the cell reads as empty and the error is shown once.
  EXPECT_EQ(grid.GetCellText(col, 3), "");
  EXPECT_EQ(grid.GetCurrentRecord(), 1) << "the row moved for the calculation is moved back";
  EXPECT_EQ(errors_.CountPrefix("calculation code no_such_column: "), 1) << ::testing::PrintToString(errors_.shown);
  // A working calculation fills the cell once; the mark it cleared keeps it from running again.
  calculated.SetCalculationCode(Hook("CalculationCode", "begin Log('calc'); Result := 12 end", &calculated));
  // The mark is set by hand for record 4; the dataset counts its own columns, so GetDataIndex
  // translates the grid's column index first.
  grid.Dataset()->SetNeedsCalculation(grid.GetDataIndex(col), 4, true);
  log.clear();
  // The first read runs the script and stores 12, the second returns the stored text, hence one
  // "calc" for two reads.
  EXPECT_EQ(grid.GetCellText(col, 4), "12");
  EXPECT_EQ(grid.GetCellText(col, 4), "12");
  EXPECT_EQ(log, (Lines{"calc"}));
  EXPECT_EQ(grid.GetCurrentRecord(), 1);
}

TEST_P(GridNotifyTest, DataChangesRunTheGridHookThenEveryColumnsHook) {
  TGridManager& grid = GridWithHooks([](TGridComponent& c) {
    c.SetGridDataChangedCode(Hook("GridDataChangedCode", "Log('grid')", &c));
    // Only the status column gets a hook, so a change to another column can be told apart by an
    // empty log.
    auto* status = dynamic_cast<TColumnComponent*>(c.ChildRelated("status"));
    status->SetColumnDataChangedCode(Hook("ColumnDataChangedCode", "Log('status')", status));
  });
  grid.ActivateDataset(gmBrowse);
  grid.ActivateGrid();
  EXPECT_EQ(log, (Lines{"grid", "status"})) << "ActivateGrid runs the data change once";
  log.clear();
  // A changed cell runs its column's hook only.
  grid.SetAsVariant(grid.GetColumnIndex("status"), 0, Variant(std::string("Closed")));
  EXPECT_EQ(log, (Lines{"status"}));
  log.clear();
  // matter_name has no hook of its own, and the grid's hook does not run for a single cell, so
  // nothing is logged.
  grid.SetAsVariant(grid.GetColumnIndex("matter_name"), 0, Variant(std::string("Other")));
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace qv
