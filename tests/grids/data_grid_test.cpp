// The data grid of notebooks: its classification by columns, the header permissions it hands
// to the binder grids, the after-find step that runs once per find and its refresh flag.

#include "grids/data_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::kMattersDataSet;
using testing_support::kMattersGrid;
using testing_support::kPartiesGrid;
using testing_support::OnEveryBackend;

// The Parties data set.
constexpr int kPartiesDataSet = 1122;

// A notebook with a worksheet, its header permissions and one binder grid.
class TPermissionNotebook : public INotebookLink {
public:
  // A minimal notebook for the grids under test. Most answers are fixed neutral values: no window,
  // no import, no other notebook, never updating. The parts that matter are the header grid, the
  // worksheet, the binder list and the shared permissions, which a test fills in through the
  // public fields before it links the grids.
  QWidget* NotebookWindow() override { return nullptr; }
  std::string NotebookIdentifier() override { return "NB"; }
  TGridManager* HeaderGrid() override { return header; }
  TGridManager* ActiveGrid() override { return header; }
  std::string CurrentTabName() override { return {}; }
  bool Updating() override { return false; }
  void SetUpdating(bool) override {}
  void BulkProgress(TGridManager&) override {}
  IControlChangeManager* FocusChangeManager() override { return nullptr; }
  ComPtr<IDispatch> StartImport(TGridManager&) override { return {}; }
  INotebookLink* FindNotebook(const std::string&) override { return nullptr; }
  bool GuaranteeAllFinds() override { return true; }
  TQvDatabase* DefaultDB() override { return nullptr; }
  void SetDefaultDB(TQvDatabase*) override {}
  IScriptSectionSet* ScriptSectionSet() override { return nullptr; }
  bool SwitchingForDataEntry() override { return false; }
  TWorksheetComponent* Worksheet() override { return worksheet; }
  // Handed out by reference, so what a grid writes here can be read by the test from the
  // permissions field.
  THeaderPermissions& HeaderPermissions() override { return permissions; }
  // Visits the header first, if asked for and set, then the binders in list order. A visitor that
  // returns false ends the whole walk; if it does so on the header, no binder is visited.
  void ForEachGrid(bool with_header, const std::function<bool(TGridManager&)>& visit) override {
    if (with_header && header && !visit(*header)) return;
    for (TGridManager* grid : binders)
      if (!visit(*grid)) return;
  }
  void FlushBinderRefresh() override { ++flushes; }

  // These pointers are borrowed. The grids and the worksheet belong to the fixture.
  TWorksheetComponent* worksheet = nullptr;
  TGridManager* header = nullptr;
  std::vector<TGridManager*> binders;
  THeaderPermissions permissions;
  int flushes = 0;
};

// Runs each test once per configuration backend and owns the data grids and the worksheet that a
// test builds. Script hooks write to the inherited log, which the tests compare as a sequence.
class DataGridTest : public OnEveryBackend<GridFixture> {
protected:
  // Grids go first, then the worksheet, then the base fixture. Members would otherwise live until
  // the fixture object is destroyed, which is after the base TearDown has run.
  void TearDown() override {
    data_grids_.clear();
    worksheet_.reset();
    GridFixture::TearDown();
  }
  // The grid takes over the component. The returned reference stays valid when more grids are
  // added, because the vector holds pointers and growing it does not move the grids.
  TDataGrid& MakeDataGrid(std::unique_ptr<TGridComponent> component) {
    data_grids_.push_back(std::make_unique<TDataGrid>(std::move(component)));
    return *data_grids_.back();
  }
  TDataGrid& OpenDataGrid(int key, int data_set_key, TGMState state) {
    TDataGrid& grid = MakeDataGrid(BuildGridComponent(key));
    // The size is read after the new grid was added, so the first grid of a test gets 101 and the
    // second 102.
    grid.InstanceID = 100 + static_cast<int>(data_grids_.size());
    // The key has to be set before the activation, which opens the data set it names.
    grid.SetDatasetKey(data_set_key);
    grid.ActivateDataset(state);
    return grid;
  }
  TWorksheetComponent& Matters() {
    TQvComponent* built = Session().ComponentsConfig().BuildComponent(Session(), nullptr, nullptr, 1100, 1);
    // The fixture takes ownership of the built worksheet. A second call in one test would destroy
    // the worksheet that the first call returned.
    worksheet_.reset(dynamic_cast<TWorksheetComponent*>(built));
    return *worksheet_;
  }
  std::vector<std::unique_ptr<TDataGrid>> data_grids_;
  std::unique_ptr<TWorksheetComponent> worksheet_;
};

INSTANTIATE_TEST_SUITE_P(Demo, DataGridTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(DataGridTest, AGridIsClassifiedAsObjectRelationOrPrimaryRelationGridByItsColumns) {
  struct TCase {
    std::vector<std::string> columns;
    bool object, relation, primary;
  };
  // Names match in any letter case, and a key counts only together with its kind. The first
  // object's pair makes an object grid, with or without the digit; adding the second pair makes it
  // a relation grid too. The second pair alone makes neither. A primary relation pair gives a
  // relation grid that is not an object grid.
  const std::vector<TCase> cases = {
      {{"object_key", "object_kind"}, true, false, false},
      {{"OBJECT1_KEY", "object1_kind"}, true, false, false},
      {{"object1_key", "object1_kind", "object2_key", "object2_kind"}, true, true, false},
      {{"primary_relation_key", "primary_relation_kind"}, false, true, true},
      {{"object_key"}, false, false, false},
      {{"object2_key", "object2_kind"}, false, false, false},
  };
  for (const TCase& c : cases) {
    auto component = NewGridComponent();
    int order = 0;
    for (const std::string& name : c.columns) AddColumn(*component, name, ++order);
    TDataGrid& grid = MakeDataGrid(std::move(component));
    // Names the failing case by its first column and the number of further ones, such as
    // "object_key and 1 more".
    SCOPED_TRACE(c.columns.front() + " and " + std::to_string(c.columns.size() - 1) + " more");
    EXPECT_EQ(grid.ObjectGrid(), c.object);
    EXPECT_EQ(grid.RelationGrid(), c.relation);
    EXPECT_EQ(grid.PrimaryRelationGrid(), c.primary);
  }
}

TEST_P(DataGridTest, TheHeaderRecordsPermissionsReachTheBinderGridsOnlyWithUseHeaderPermissions) {
  TWorksheetComponent& worksheet = Matters();
  TDataGrid& header = OpenDataGrid(kMattersGrid, kMattersDataSet, gmBrowse);
  TDataGrid& parties = OpenDataGrid(kPartiesGrid, kPartiesDataSet, gmBrowse);
  ASSERT_GT(header.GetRecordCount(), 0);
  TPermissionNotebook notebook;
  notebook.worksheet = &worksheet;
  notebook.header = &header;
  notebook.binders = {&parties};
  // Both grids share one notebook, which is how the header's permissions find their way to the
  // binder grid.
  header.SetNotebookLink(&notebook);
  parties.SetNotebookLink(&notebook);
  header.ActivateGrid();
  parties.ActivateGrid();
  header.SetCurrentRecord(0);
  // The header record may be read but not written.
  header.Dataset()->SetPermissions(0, 1);
  TGridComponent& own = *parties.GridComponent();
  struct TCase {
    bool use_header, ignore_grid;
    bool header_update, binder_update;
  };
  // The record forbids writing in all three cases, so the header value is false throughout. The
  // binder grid keeps its own right only in the first case, where header permissions are not used;
  // ignoring the header grid's settings does not lift the record's refusal.
  const std::vector<TCase> cases = {
      {false, false, false, own.AllowUpdate()},
      {true, false, false, false},
      {true, true, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.use_header) + std::to_string(c.ignore_grid));
    worksheet.SetUseHeaderPermissions(c.use_header);
    worksheet.SetIgnoreHeaderGridPermissions(c.ignore_grid);
    // Called on the header only. The binder grid's flags checked below must follow from this one
    // call.
    header.UpdatePermissions();
    EXPECT_EQ(notebook.permissions.Update, c.header_update);
    // The configured right combines the worksheet and the header component and leaves the record
    // out. The header grid's own CanUpdate follows it, so a read-only record does not clear that
    // flag.
    EXPECT_EQ(notebook.permissions.ConfiguredUpdate,
              worksheet.GetAllowUpdate() && header.GridComponent()->AllowUpdate());
    EXPECT_EQ(header.CanUpdate, notebook.permissions.ConfiguredUpdate);
    EXPECT_EQ(parties.CanUpdate, c.binder_update);
    EXPECT_EQ(parties.CanAdd, c.use_header ? false : own.AllowAdd() && worksheet.GetAllowAdd());
  }
  // Full rights on the record with IgnoreHeaderGridPermissions: the record alone decides.
  header.Dataset()->SetPermissions(0, 7);
  // Both switches are still on from the last case of the loop, so the record's rights now decide
  // for the header, while the binder grid still needs its own component and the worksheet to
  // agree.
  header.UpdatePermissions();
  EXPECT_TRUE(notebook.permissions.Update);
  EXPECT_EQ(parties.CanUpdate, own.AllowUpdate() && worksheet.GetAllowUpdate());
  // A worksheet that forbids adding acts on both grids.
  worksheet.SetAllowAdd(false);
  header.UpdatePermissions();
  EXPECT_FALSE(header.CanAdd);
  EXPECT_FALSE(parties.CanAdd);
}

TEST_P(DataGridTest, AfterFindCodeRunsOncePerFindAndACancelledFindRunsTheCanceledHook) {
  TDataGrid& grid = OpenDataGrid(kMattersGrid, kMattersDataSet, gmQuery);
  grid.CanFind = true;
  TGridComponent& c = *grid.GridComponent();
  c.SetBeforeFindCode(Hook("BeforeFindCode", "Log('before')", &c));
  c.SetAfterFindCode(Hook("AfterFindCode", "Log('after')", &c));
  c.SetAfterFindCanceledCode(Hook("AfterFindCanceledCode", "Log('cancelled')", &c));
  ASSERT_TRUE(grid.Find());
  EXPECT_TRUE(grid.AfterFindDone());
  // Find has already run the hook and set the done flag, so this call must add no second "after"
  // to the log.
  grid.FireAfterFind();  // already ran for this find
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
  grid.CanFind = false;  // a find that cannot run counts as not found
  // The before hook runs even for a find that is then refused; the cancelled hook takes the place
  // of the after hook.
  EXPECT_FALSE(grid.Find());
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after", "before", "cancelled"}));
}

TEST_P(DataGridTest, NeedsRefreshLivesInTheDataServerAndABinderGridReloadsForTheHeaderRecord) {
  TDataGrid& loose = MakeDataGrid(BuildGridComponent(kPartiesGrid));
  loose.SetNeedsRefresh(true);  // no data set: reported, only the cache keeps it
  EXPECT_TRUE(loose.GetNeedsRefresh());
  // Counted after the read as well, so setting the flag reports once and reading it back does not
  // repeat the message.
  EXPECT_EQ(errors_.CountPrefix("TDataGrid.SetNeedsRefresh: Dataset or DBServer is nil"), 1);

  TDataGrid& header = OpenDataGrid(kMattersGrid, kMattersDataSet, gmBrowse);
  TDataGrid& parties = OpenDataGrid(kPartiesGrid, kPartiesDataSet, gmBrowse);
  parties.CanFind = true;
  ASSERT_GT(header.GetRecordCount(), 0);
  const int matter_col = header.GetColumnIndex("matter_key");
  // Stops the test here if the column is missing, before its index is used to read a cell.
  ASSERT_GE(matter_col, 0);
  const std::string matter = header.GetCellText(matter_col, 0);
  // Gives the parties data set the matter_key argument, through which the reload can be limited to
  // the header record's matter.
  parties.Dataset()->Arguments().CreateParam(ftUnknown, "matter_key", ptUnknown);
  parties.SetNeedsRefresh(true);
  EXPECT_TRUE(parties.GetNeedsRefresh());
  // Reloads the binder grid for header row 0. Afterwards the refresh flag is cleared and the
  // relation setup is due, since the rows are new.
  parties.RefreshForHeaderRecord(header, 0);
  EXPECT_FALSE(parties.GetNeedsRefresh());
  EXPECT_TRUE(parties.RelationSetupDue());
  // Counted directly in the table, so the expected number does not depend on the grid's own
  // loading.
  const int expected = Scalar("select count(*) from matter_party where matter_key = " + matter).ToInt();
  EXPECT_EQ(parties.GetRecordCount(), expected);
}

TEST_P(DataGridTest, RelationSetupRunsOnTheFirstCheckAndAgainOnlyAfterTheRowsChanged) {
  TDataGrid& header = OpenDataGrid(kMattersGrid, kMattersDataSet, gmBrowse);
  TDataGrid& parties = OpenDataGrid(kPartiesGrid, kPartiesDataSet, gmBrowse);
  TPermissionNotebook notebook;
  notebook.header = &header;
  parties.SetNotebookLink(&notebook);
  TGridComponent& c = *parties.GridComponent();
  c.SetRelationSetupCode(Hook("RelationSetupCode", "Log('setup')", &c));
  // The first check runs the hook because no setup has happened yet; it also clears the due state,
  // which makes the second check do nothing.
  parties.CheckRelationSetup();
  parties.CheckRelationSetup();  // nothing changed
  EXPECT_EQ(log, std::vector<std::string>{"setup"});
  parties.Dataset()->NotifyRefreshListeners();  // the rows changed
  parties.CheckRelationSetup();
  // Leaving query mode makes the setup due again, just as the change notice did, so the four
  // checks give three log entries.
  parties.ExitQueryMode();
  parties.CheckRelationSetup();
  EXPECT_EQ(log, (std::vector<std::string>{"setup", "setup", "setup"}));
}

}  // namespace
}  // namespace qv
