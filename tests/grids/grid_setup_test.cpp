// The grid built from its grid component: the column lists, the display columns, the mapping to
// the data set's fields, sorting, the main data set and the grid's life.

#include <gtest/gtest.h>

#include "grids/grid_hooks.h"
#include "grids/live_grids.h"
#include "grids/notebook_link.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::kMattersDataSet;
using testing_support::kMattersGrid;
using testing_support::OnEveryBackend;

// Checks what a grid makes of its component and data set: column order, field mapping, sorting,
// reported faults, record names, fonts and its links to a notebook and the data server. The usual
// order is to build a component with columns, make the grid from it, call SetDatasetKey and then
// ActivateDataset, which maps the columns to fields; OpenGrid hands out a grid that is already
// open. Configuration faults do not stop this path but land in errors_, where the tests count them
// by their text. Names and ListOrder turn column lists into strings that can be compared.
std::vector<std::string> Names(const TStringList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Strings(i));
  return names;
}

// Walks the full display column list, invisible columns included, whereas DisplayColumns() names
// just the shown ones. Comparing the two tells a hidden column from one that was dropped.
std::vector<std::string> ListOrder(TGridManager& grid) {
  std::vector<std::string> names;
  for (int col = 0; col < grid.DisplayColumnListCount(); ++col)
    names.push_back(grid.DisplayColumnEntry(col).Column->SourceColumnName());
  return names;
}

class GridSetupTest : public OnEveryBackend<GridFixture> {};
INSTANTIATE_TEST_SUITE_P(Demo, GridSetupTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridSetupTest, TheMattersGridListsItsColumnsWithTheInvisibleKeyLastAndMapsThemToTheDataSet) {
  TGridManager& grid = OpenGrid();
  EXPECT_TRUE(errors_.shown.empty()) << errors_.shown.front();
  EXPECT_EQ(grid.GridComponent()->GridManager(), &grid);
  EXPECT_TRUE(grid.IsHeaderGrid());
  // The invisible columns (matter_key among them) are listed after every visible one and are
  // not counted.
  const std::vector<std::string> order = ListOrder(grid);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "matter_number");
  int visible = 0;
  bool invisible_seen = false;
  // One pass checks the order and counts: once an invisible column has been seen, no visible one
  // may follow.
  for (int col = 0; col < grid.DisplayColumnListCount(); ++col) {
    const bool shown = grid.DisplayColumnEntry(col).ConfiguredVisible;
    EXPECT_FALSE(shown && invisible_seen) << order[static_cast<std::size_t>(col)];
    invisible_seen = invisible_seen || !shown;
    visible += shown;
  }
  EXPECT_FALSE(grid.DisplayColumnEntry(grid.GetColumnIndex("matter_key")).ConfiguredVisible);
  // The grid's columns are the indicator and the visible columns, so the invisible ones at the end
  // of the list get no grid column.
  EXPECT_EQ(grid.ColCount(), visible + grid.IndicatorOffset);
  // Makes sure the list holds at least one invisible column; without one the order check above
  // would prove nothing.
  EXPECT_LT(visible, grid.DisplayColumnListCount());
  const std::vector<std::string> shown = Names(grid.DisplayColumns());
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "matter_key"), 0);
  EXPECT_EQ(Names(grid.PrimaryKeyColumns()), std::vector<std::string>{"matter_key"});
  EXPECT_EQ(grid.TableUpdateOrder().size(), 1u);
  EXPECT_FALSE(grid.TargetColumns().empty());
  // Every column found its field; the widths are the configured ones.
  for (int col = 0; col < grid.DisplayColumnListCount(); ++col) {
    TColumnIndex& entry = grid.DisplayColumnEntry(col);
    // DataIndex is the field's position in the data set, which need not be the column's position
    // in the list. Code that reads data through a display column has to go through it.
    EXPECT_EQ(entry.DataIndex, grid.Dataset()->GetColumnIndex(entry.Column->SourceColumnName()))
        << entry.Column->SourceColumnName();
    EXPECT_FALSE(entry.Calculated);
  }
  EXPECT_EQ(grid.GetColWidth(grid.GetColumnIndex("matter_name")), 120);
  // ColWidths counts the indicator as column 0, while GetColWidth above takes an index into the
  // display column list.
  EXPECT_EQ(grid.ColWidths(0), 16);
  // The rows: one per record and the trailing new row.
  EXPECT_GT(grid.GetRecordCount(), 0);
  EXPECT_EQ(grid.RowCount(), grid.GetRecordCount() + grid.TitleOffset + 1);
  // The column's editor is the grid's.
  auto* editor = EditorOf(grid.GetColumnByName("matter_name"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetGridManager(), &grid);
  EXPECT_EQ(FindParentQvControl(editor), editor);
  // The data server's grid is this one.
  EXPECT_EQ(grid.Dataset()->Server()->Setup().Grid, static_cast<IServerGrid*>(&grid));
  // The grid component finds a column by its source column name, case-sensitive.
  EXPECT_EQ(grid.GridComponent()->ChildRelated("matter_name"), grid.GetColumnByName("matter_name"));
  EXPECT_EQ(grid.GridComponent()->ChildRelated("MATTER_NAME"), nullptr);
}

// Mapped to their fields, the Matters grid's editors learn each field's type and, for a text,
// its declared size, on every database alike (the column's own MaxLength may only lower it).
TEST_P(GridSetupTest, EditorsTakeTheTypeAndDeclaredSizeOfTheirFields) {
  TGridManager& grid = OpenGrid();
  struct Case {
    const char* source;
    int type;
    int size;
  };
  // A text field reports its declared length; the integer and date fields report 0.
  const Case cases[] = {
      {"matter_number", ftString, 16}, {"matter_name", ftString, 128}, {"intake_script", ftString, 2000},
      {"client_key", ftInteger, 0},    {"open_date", ftDate, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    testing_support::TTestGridEditor* editor = EditorOf(grid.GetColumnByName(c.source));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->data_type, c.type);
    EXPECT_EQ(editor->field_size, c.size);
  }
}

TEST_P(GridSetupTest, AGridWithoutColumnsHasOnlyTheIndicatorColumnAndStillItsTrailingRow) {
  TGridManager& grid = MakeGrid(NewGridComponent());
  EXPECT_EQ(grid.ColCount(), 1);
  EXPECT_EQ(grid.GetColumnCount(), 0);
  // Set before SetDatasetKey, which reports an InstanceID that is still 0.
  grid.InstanceID = 7;
  grid.SetDatasetKey(kMattersDataSet);
  grid.ActivateDataset(gmBrowse);
  EXPECT_EQ(grid.ColCount(), 1);
  // The Matters data set has records, but with no display column they get no rows: what remains is
  // the title row and the trailing row, and the current row is the trailing one.
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Row(), grid.TitleOffset);
  EXPECT_EQ(grid.GetCellText(0, 0), "");
  EXPECT_EQ(grid.GetColumnComponent(0), nullptr);
}

TEST_P(GridSetupTest, ConfigurationFaultsAreReportedAndTheSetupGoesOn) {
  // Each column but the first brings one fault or special case, and the setup has to get through
  // them all. A column without a field turns out in two ways: no_such_column has no target and
  // becomes calculated, while also_missing has one and is reported.
  auto component = NewGridComponent();
  AddColumn(*component, "matter_name", 1, true, "matter_name");
  AddColumn(*component, "matter_name", 2, true, "MATTER_NAME");    // the same target in any case
  AddColumn(*component, "status", 3, true, "status", "");          // a target without table
  AddColumn(*component, "no_such_column", 4);                      // calculated
  AddColumn(*component, "also_missing", 5, true, "also_missing");  // stays without field
  AddColumn(*component, "", 6);                                    // no source column
  TGridManager& grid = MakeGrid(std::move(component));
  // "matter_name" and "MATTER_NAME" are one target, since names are compared without regard to
  // case. The second column stays in the grid, but updates to it are ignored.
  EXPECT_EQ(errors_.Count("TGridManager.GridSetup: 'matter_name' had duplicate target column name "
                          "(matter.matter_name) updates to column will be ignored"),
            1);
  EXPECT_EQ(errors_.Count("TGridManager.GridSetup: 'status' has no SourceTableName configured, but has a "
                          "TargetColumnName."),
            1);
  EXPECT_EQ(grid.TargetColumns().size(), 3u);  // matter.matter_name, .status, matter.also_missing
  // Emptied so that the counts below cover binding and mapping alone, not the faults of the setup.
  errors_.shown.clear();
  grid.SetDatasetKey(kMattersDataSet);
  EXPECT_EQ(errors_.Count("TGridManager.SetDatasetKey: InstanceID never initialized!"), 0);
  grid.ActivateDataset(gmBrowse);
  EXPECT_EQ(errors_.CountPrefix("TGridManager.MapColumnsToFields: The columns Column matter_name 1(9101) and Column "
                                "matter_name 2(9102) share the same source column name matter_name"),
            1);
  EXPECT_EQ(errors_.Count("TGridManager.MapColumnsToFields: Column also_missing not found in Dataset with "
                          "TargetColumnName set to also_missing"),
            1);
  // A column is named by its caption and key, as in "Column matter_name 1(9101)". The empty source
  // name leaves the two blanks in "Column  6(9106)".
  EXPECT_EQ(errors_.Count("TGridManager.MapColumnsToFields: Column Column  6(9106) does not have a source column "
                          "name defined"),
            1);
  const int calculated = grid.GetColumnIndex("no_such_column");
  EXPECT_TRUE(grid.DisplayColumnEntry(calculated).Calculated);
  // A calculated column gets an index in the data set as well, so its cells are reached like those
  // of a field. It is kept out of the search, as the next checks show.
  EXPECT_GE(grid.GetDataIndex(calculated), 0);
  EXPECT_TRUE(grid.Dataset()->IsCalculatedColumn(grid.GetDataIndex(calculated)));
  EXPECT_FALSE(grid.GetColumnByName("no_such_column")->GetUseInSearch());
  EXPECT_TRUE(grid.GetColumnByName("status")->GetUseInSearch());
  // A column with a target but no field keeps -1, so an index from GetDataIndex has to be checked
  // before it is used.
  EXPECT_EQ(grid.GetDataIndex(grid.GetColumnIndex("also_missing")), -1);
}

TEST_P(GridSetupTest, DisplayColumnsReorderAndHideColumnsAndAnAllUnknownListShowsThemAll) {
  auto component = NewGridComponent();
  AddColumn(*component, "matter_number", 1);
  AddColumn(*component, "matter_name", 2);
  AddColumn(*component, "status", 3);
  AddColumn(*component, "matter_key", 4, false);
  TGridManager& grid = MakeGrid(std::move(component));
  using Lines = std::vector<std::string>;
  EXPECT_EQ(Names(grid.DisplayColumns()), (Lines{"matter_number", "matter_name", "status"}));

  // Two usable names between an unknown one and an invisible one. Each bad name is reported with a
  // message of its own, and the good ones keep the order given here.
  grid.SetDisplayColumns({"status", "nope", "matter_number", "matter_key"});
  EXPECT_EQ(Names(grid.DisplayColumns()), (Lines{"status", "matter_number"}));
  EXPECT_EQ(errors_.Count("The column 'nope' is not a valid column name."), 1);
  EXPECT_EQ(errors_.Count("The column 'matter_key' is not a visible column."), 1);
  // matter_name was not in the list, so it is hidden: it stays in the column list, flagged, with
  // width 0.
  EXPECT_TRUE(grid.GetColumnByName("matter_name")->GetHiddenInTabular());
  EXPECT_EQ(grid.GetColWidth(grid.GetColumnIndex("matter_name")), 0);
  EXPECT_EQ(ListOrder(grid).front(), "status");

  // The fallback respects the flag set by the call before, so matter_name stays away and two
  // columns remain, not three.
  grid.SetDisplayColumns({"unknown", "other"});
  EXPECT_EQ(Names(grid.DisplayColumns()), (Lines{"status", "matter_number"}))
      << "an all-unknown list shows every column not hidden in tabular display";
  grid.GetColumnByName("matter_name")->SetHiddenInTabular(false);
  grid.SetDisplayColumns({});
  // The empty list shows what is not hidden, in the order left by the earlier call, so the column
  // shown again comes last.
  EXPECT_EQ(Names(grid.DisplayColumns()), (Lines{"status", "matter_number", "matter_name"}));
}

TEST_P(GridSetupTest, SortDropsEntriesOfNoDisplayColumnAndKeepsThoseWithAnOddLetter) {
  TGridManager& grid = OpenGrid();
  TReflectedStringList& sort = *grid.GridComponent()->SortColumns();
  // An entry is a column name with an optional letter behind it, D for descending. Sort() reads
  // this list and also cleans it, so the list is compared again afterwards.
  sort.Clear();
  sort.Add("matter_name D");
  sort.Add("no_such_column");
  sort.Add("status X");
  sort.Add("Matter_Number");
  grid.Sort();
  EXPECT_EQ(Names(sort), (std::vector<std::string>{"matter_name D", "status X", "Matter_Number"}));
  // Three entries stay in the list but only two become sort keys: "status X" is kept and has no
  // effect. "Matter_Number" counts although its case differs from the column's.
  EXPECT_EQ(grid.Dataset()->SortCount(), 2) << "the odd letter adds no sort key";
  // Descending by name.
  const int col = grid.GetColumnIndex("matter_name");
  // Neighbours are compared pair by pair, and 0 is allowed because two records may have the same
  // name.
  for (int record = 1; record < grid.GetRecordCount(); ++record)
    EXPECT_GE(CompareText(grid.GetCellText(col, record - 1), grid.GetCellText(col, record)), 0);
}

TEST_P(GridSetupTest, TheMainDataSetIsMadeOnceAndCannotChangeWhileActive) {
  TGridManager& grid = MakeGrid(BuildGridComponent());
  grid.SetDatasetKey(kMattersDataSet);
  EXPECT_EQ(errors_.Count("TGridManager.SetDatasetKey: InstanceID never initialized!"), 0);
  TDataSetComponent* data_set = grid.Dataset();
  ASSERT_NE(data_set, nullptr);
  EXPECT_FALSE(data_set->GetShareData()) << "a header grid does not share its data";
  EXPECT_EQ(data_set->GetInstanceID(), grid.InstanceID);
  EXPECT_EQ(data_set->PrimaryKeys(), std::vector<std::string>{"matter_key"});
  grid.ActivateDataset(gmBrowse);
  // The key already in use is accepted even while the grid is active, and the data set object
  // stays the same; a different key raises.
  EXPECT_NO_THROW(grid.SetDatasetKey(kMattersDataSet));
  EXPECT_EQ(grid.Dataset(), data_set);
  try {
    grid.SetDatasetKey(1112);
    ADD_FAILURE() << "a new key while active must raise";
  } catch (const EGridManagerError& e) {
    EXPECT_STREQ(e.what(), "You can't change database properties while the grid is active.");
  }
  // The refused change must leave the old data set in place.
  EXPECT_EQ(grid.Dataset(), data_set);

  // A grid whose InstanceID was never set reports it and goes on.
  TGridManager& other = MakeGrid(BuildGridComponent());
  other.InstanceID = 0;
  other.SetDatasetKey(kMattersDataSet);
  EXPECT_EQ(errors_.Count("TGridManager.SetDatasetKey: InstanceID never initialized!"), 1);
  EXPECT_NE(other.Dataset(), nullptr);
}

TEST_P(GridSetupTest, LiveGridsAreFoundByASerialIdThatIsNeverReused) {
  TGridManager& first = MakeGrid(BuildGridComponent());
  const std::uint64_t id = first.SerialId();
  EXPECT_EQ(live_grids::Find(id), &first);
  // Destroying the grid takes it out of the live list. `first` dangles from here on, so just the
  // saved id is used below.
  grids_.clear();
  EXPECT_EQ(live_grids::Find(id), nullptr);
  TGridManager& second = MakeGrid(BuildGridComponent());
  // A new grid may get the address of an old one, but its id is higher, so a stale id cannot lead
  // to the wrong grid.
  EXPECT_GT(second.SerialId(), id);
  EXPECT_EQ(live_grids::Find(id), nullptr);
  EXPECT_EQ(live_grids::Find(0), nullptr);
}

using testing_support::TTestNotebook;

TEST_P(GridSetupTest, TheNotebookLinkAnswersTheHeaderGridAndWithoutItTheNotebookOperationsRaise) {
  TGridManager& header = MakeGrid(BuildGridComponent());
  TGridManager& grid = MakeGrid(BuildGridComponent());
  // Without a link the two queries answer null and false, while asking for the window raises.
  // Callers may test for a header grid without catching anything.
  EXPECT_EQ(grid.GetHeaderGrid(), nullptr);
  EXPECT_FALSE(grid.HasSectionSet());
  try {
    grid.GetNotebookWindow();
    ADD_FAILURE() << "a grid without notebook must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "This grid is not linked to a notebook.");
  }
  TTestNotebook notebook;
  notebook.header = &header;
  grid.SetNotebookLink(&notebook);
  EXPECT_EQ(grid.GetHeaderGrid(), static_cast<IGridManager*>(&header));
  EXPECT_EQ(grid.GetNotebookWindow(), &notebook.window);
  EXPECT_TRUE(grid.HasSectionSet());
  EXPECT_TRUE(grid.GuaranteeAllFinds());
  // A column reaches the header grid through its grid.
  TColumnComponent* column = grid.GetColumnByName("matter_name");
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->GetHeaderGrid(), static_cast<IGridManager*>(&header));
  // The notebook is a local of this test and the grid lives on in the fixture, so the link is cut
  // before the notebook goes.
  grid.SetNotebookLink(nullptr);
}

TEST_P(GridSetupTest, TheObjectHooksAreInertUntilInstalled) {
  TGridManager& grid = OpenGrid();
  EXPECT_EQ(grid.RowObject(0).Get(), nullptr);
  EXPECT_EQ(grid.DataSetObject().Get(), nullptr);
  int made = 0;
  // The setter returns the maker installed before. It is put back at the end, because this lambda
  // refers to locals of the test and would otherwise outlive them.
  TGridDataSetObjectMaker before = SetGridDataSetObjectMaker([&](TDataSetComponent& data_set) {
    EXPECT_EQ(&data_set, grid.Dataset());
    ++made;
    return ComPtr<IDispatch>();
  });
  grid.DataSetObject();
  EXPECT_EQ(made, 1);
  SetGridDataSetObjectMaker(before);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_P(GridSetupTest, ARecordIsNamedByItsNameColumnOrByANameExpression) {
  TGridManager& grid = OpenGrid();
  EXPECT_EQ(grid.GetRecordName(-1), "");
  // Without NameColumn: no "name" or "memo" field, so the first text field names the record.
  const std::string name_column = grid.GetNameColumn();
  EXPECT_EQ(grid.Dataset()->GetColumnType(grid.Dataset()->GetColumnIndex(name_column)), 1);
  const int col = grid.GetColumnIndex(name_column);
  ASSERT_GE(col, 0);
  EXPECT_EQ(grid.GetRecordName(2), grid.GetCellText(col, 2));
  EXPECT_FALSE(grid.GetRecordName(2).empty());
  // The configured name is matched without regard to case, unlike ChildRelated, which wants the
  // exact spelling.
  grid.GridComponent()->nameColumn_ = "MATTER_NAME";
  EXPECT_EQ(grid.GetRecordName(2), grid.GetCellText(grid.GetColumnIndex("matter_name"), 2));
  // An unknown name column gives an empty name; there is no falling back to the first text field
  // as with no NameColumn at all.
  grid.GridComponent()->nameColumn_ = "not_a_column";
  EXPECT_EQ(grid.GetRecordName(2), "");
  // A leading "!" makes the rest an expression. It joins the two literals, 'Matter ' and 'of
  // record', so the result does not depend on the record.
  grid.GridComponent()->nameColumn_ = "!'Matter ' + 'of record'";
  EXPECT_EQ(grid.GetRecordName(2), "Matter of record");
}

TEST_P(GridSetupTest, DesignModeSwitchesEveryEditorAndLeavingItActivatesTheCurrentColumn) {
  TGridManager& grid = OpenGrid();
  TColumnComponent* name = grid.GetColumnByName("matter_name");
  // Leaving design mode activates the current column's editor, so one has to be current first. The
  // counter shows that entering activates nothing and leaving does so once.
  grid.SetCurrentColComponent(name);
  grid.SetDesignMode(true);
  for (int col = 0; col < grid.GetColumnCount(); ++col) {
    if (auto* editor = EditorOf(grid.GetColumnComponent(col))) {
      EXPECT_TRUE(editor->design_mode) << col;
    }
  }
  EXPECT_EQ(EditorOf(name)->activations, 0);
  grid.SetDesignMode(false);
  EXPECT_FALSE(EditorOf(name)->design_mode);
  EXPECT_EQ(EditorOf(name)->activations, 1);
  // The server's find-script flag is the grid's.
  grid.SetFindScriptRunning(true);
  // Read through the server's grid interface, which asks the grid itself, so the flag needs no
  // copying to the server.
  EXPECT_TRUE(grid.Dataset()->Server()->Setup().Grid->FindScriptRunning());
  grid.SetFindScriptRunning(false);
}

TEST_P(GridSetupTest, WithoutFontIdsTheFontsDeriveFromAnArialDataFont) {
  TGridManager& grid = MakeGrid(NewGridComponent());
  const TGridFonts& fonts = grid.Fonts();
  EXPECT_EQ(fonts.DataFont.font.family(), "Arial");
  EXPECT_EQ(fonts.DataFont.font.pointSize(), 10);
  EXPECT_TRUE(fonts.LabelFont.font.bold());
  EXPECT_TRUE(fonts.ReadOnlyFont.font.italic());
  EXPECT_EQ(fonts.ReadOnlyFont.color, QColor(0x80, 0x80, 0x80));
  EXPECT_TRUE(fonts.DeletedFont.font.italic());
  EXPECT_TRUE(fonts.PseudoFont.font.italic());
  // Read-only and pseudo fonts are both italic, so the colour has to tell them apart.
  EXPECT_NE(fonts.PseudoFont.color, QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(grid.GridComponent()->RequiredBackgroundColor(), kColorNone);
  EXPECT_EQ(grid.GridComponent()->OptionalBackgroundColor(), kColorNone);
}

}  // namespace
}  // namespace qv
