// Rows dragged out of a notebook grid (the drag loop replaced by one that reads the drag data
// as a drop target would) and rows of one grid dropped into another.

#include <QMimeData>

#include "automation/drop_object.h"
#include "config/component_classes.h"
#include "grids/data_grid.h"
#include "notebook/data_section_set.h"
#include "platform/com/safearray.h"
#include "script/host/ovra_environment.h"
#include "script/host/script_host_services.h"
#include "shell/clipboard_formats.h"
#include "tests/shell/desktop/desktop_fixture.h"

namespace qv {
namespace {

// Fetches rows into find notebooks with FindMatters, selects cells and either drags them out
// through DragSelectedRows or hands one grid to another through DragOver and DropGridRows. The
// function given to SetGridDragLoop receives the mime data and the allowed effects, and its return
// value comes back as the result of DragSelectedRows. It has to be installed before the drag and
// reads the data while the drag is still running, so it can also change the grid in between.
QString Mime(const char* format) { return QString::fromStdString(ClipboardFormatMimeType(format)); }

class GridDragsTest : public testing_support::DesktopFixture {
protected:
  void TearDown() override {
    // The installed loop captures locals of the test body by reference. They are gone once the
    // body returns, so the loop must not stay installed for a later drag.
    SetGridDragLoop(nullptr);
    DesktopFixture::TearDown();
  }
  TDataGrid& FindMatters(const std::vector<int>& keys) {
    TWorksheet* notebook = TWorksheet::CreateFind(*window_->Configuration(), 1100, 0);
    TDataSectionSet& set = *notebook->SectionSet();
    // The first index picks field name (0) or value (1), the second the criterion. Keys {2, 3}
    // give (0,0) "matter_key", (1,0) 2, (0,1) "matter_key", (1,1) 3.
    auto array = SafeArray::Create(VT_VARIANT, {{2, 0}, {static_cast<ULONG>(keys.size()), 0}});
    for (std::size_t i = 0; i < keys.size(); ++i) {
      array->Put({0, static_cast<LONG>(i)}, Variant("matter_key"));
      array->Put({1, static_cast<LONG>(i)}, Variant(keys[i]));
    }
    set.SetHeaderCriteria(Variant::FromArray(std::move(array)));
    return *set.GetHeaderGrid();
  }
  // Selects display columns `first`..`last` of records `top`..`bottom`.
  static void Select(TDataGrid& grid, int first, int last, int top, int bottom) {
    // SetSelection counts the cells before the first data column and above the first record as
    // well. With both offsets at 1, column 2 of records 0 to 1 becomes column 3, rows 1 to 2.
    grid.SetSelection(
        {first + grid.IndicatorOffset, top + grid.TitleOffset, last + grid.IndicatorOffset, bottom + grid.TitleOffset});
  }
};

TEST_F(GridDragsTest, TheRowsTextsAreBuiltWhenATargetReadsThemWithCaptionsAndRawValuesAsTheKeysAsk) {
  TDataGrid& grid = FindMatters({2, 3});
  ASSERT_EQ(grid.GetRecordCount(), 2);
  const int name = grid.GetColumnIndex("matter_name"), opened = grid.GetColumnIndex("open_date");
  ASSERT_GE(name, 0);
  ASSERT_GT(opened, name);
  Select(grid, name, opened, 0, 1);
  std::string csv, text, raw_text, shifted;
  QByteArray reference;
  int calls = 0;
  SetGridDragLoop([&](QMimeData& data, int effects) {
    EXPECT_EQ(effects, 3);
    // The counter goes up inside this test, so the first drag takes this branch, the second finds
    // calls at 2 and takes the next one, and the third, at 3, falls to the last.
    if (calls++ == 0) {
      // The text is made when it is read: a name changed after the drag began is in it.
      grid.SetAsString(name, 0, "Renamed while dragging");
      csv = data.data(Mime("CSV")).toStdString();
      text = data.text().toStdString();
      reference = data.data(Mime("Qv Grid Ref"));
    } else if (calls == 2) {
      raw_text = data.text().toStdString();
    } else {
      shifted = data.text().toStdString();
    }
    return 1;
  });
  EXPECT_EQ(grid.DragSelectedRows(Qt::NoModifier), 1);
  EXPECT_FALSE(grid.DragRawValues);
  EXPECT_TRUE(grid.DragWithCaptions);
  EXPECT_NE(csv.find("Renamed while dragging"), std::string::npos) << csv;
  const std::string caption = grid.GetColumnComponent(name)->GetCaption();
  // rfind with position 0 can match only at the very start, so a result of 0 means the text begins
  // with the caption.
  EXPECT_EQ(text.rfind(caption, 0), 0u) << "a first line of captions: " << text;
  EXPECT_EQ(TGridManager::GridOfReference(reference), &grid) << "the reference names the grid";

  EXPECT_EQ(grid.DragSelectedRows(Qt::ControlModifier), 1);
  EXPECT_TRUE(grid.DragRawValues);
  EXPECT_NE(raw_text, text) << "raw dates are no display texts";
  EXPECT_EQ(grid.DragSelectedRows(Qt::ShiftModifier), 1);
  EXPECT_FALSE(grid.DragWithCaptions);
  EXPECT_NE(shifted.rfind(caption, 0), 0u) << shifted;
}

TEST_F(GridDragsTest, DragAddDataDecidesWhetherAndWithWhatTheDragStarts) {
  TDataGrid& grid = FindMatters({3});
  TGridComponent& component = *grid.GridComponent();
  // The hook runs also as the session's first script, before anything made its environment.
  ReleaseScriptEnvironment(*window_->Configuration());
  ASSERT_EQ(EnvironmentOf(window_->Configuration()), nullptr);
  QStringList formats;
  int drags = 0;
  SetGridDragLoop([&](QMimeData& data, int) {
    ++drags;
    formats = data.formats();
    return 0;
  });
  component.SetDragAddData(new TOvraProc("DragAddData", "Result := 0", &component));
  // With a script result of 0 the loop is never entered and the answer is -1, which keeps it apart
  // from the 0 that the loop itself returns below.
  EXPECT_EQ(grid.DragSelectedRows(Qt::NoModifier), -1);
  EXPECT_EQ(drags, 0) << "0: no drag";
  component.SetDragAddData(new TOvraProc("DragAddData", "Result := 2", &component));
  EXPECT_EQ(grid.DragSelectedRows(Qt::NoModifier), 0);
  EXPECT_EQ(drags, 1);
  EXPECT_FALSE(formats.contains(Mime("CSV"))) << "only what the script added";
  component.SetDragAddData(nullptr);
}

TEST_F(GridDragsTest, RowsDropOnlyOntoTheTrailingRowOfTheirOwnGridAndCopyByColumnIntoAGridOfTheSameName) {
  TDataGrid& source = FindMatters({3});
  TDataGrid& target = FindMatters({2});
  const int trailing = target.RowCount() - 1;
  target.CanAdd = true;
  // The first record's row is enough here because the rows come from another grid. Within one grid
  // the same position is refused.
  EXPECT_TRUE(target.DragOver(source, {1, target.TitleOffset}));
  EXPECT_FALSE(source.DragOver(source, {1, source.TitleOffset})) << "its own rows, not on the trailing row";
  source.CanAdd = true;
  EXPECT_TRUE(source.DragOver(source, {1, source.RowCount() - 1}));
  target.CanAdd = false;
  EXPECT_FALSE(target.DragOver(source, {1, trailing})) << "a grid with records that may not add";

  const int name = target.GetColumnIndex("matter_name");
  const std::string dragged = source.GetCellText(name, 0);
  target.CanAdd = true;
  target.DropGridRows(source, {1, trailing});
  // The target held one matter, so the copied row becomes record 1 and is marked as new.
  ASSERT_EQ(target.GetRecordCount(), 2);
  EXPECT_EQ(target.GetCellText(name, 1), dragged);
  EXPECT_TRUE(target.GetRecordNew(1));
}

}  // namespace
}  // namespace qv
