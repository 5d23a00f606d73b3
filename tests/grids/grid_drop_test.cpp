// Drops onto a grid: dropped text normalised to a block, the reference of another grid's rows,
// drop scripts, files that go to the import wizard, and a synthetic drag pasting text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "grids/grid_manager.h"
#include "platform/com/safearray.h"
#include "shell/clipboard_formats.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::OnEveryBackend;
using testing_support::TGridWindow;
using testing_support::TTestNotebook;

// In the internal layout 0xFE separates fields and 0xFF separates records, with nothing after the
// last one. A final line break therefore adds no record, and the field count is that of the widest
// record: lines of two and three fields give 3.
TEST(NormaliseDroppedText, FieldsAndRecordsBecomeTheInternalLayout) {
  struct TCase {
    const char* name;
    std::string text;
    bool csv, internal, ok;
    std::string block;
    int records, fields;
  };
  // The literals are split after an escape when a hex digit follows, because a hex escape takes in
  // every hex digit after it: "\xFE" followed directly by "2" would read as one character.
  const TCase cases[] = {
      {"a quoted CSV field with a doubled quote and a comma", "\"say \"\"hi\"\", x\",2\r\n", true, false, true,
       "say \"hi\", x\xFE"
       "2",
       1, 2},
      {"tab-separated lines", "a\tb\r\nc\td\te", false, false, true,
       "a\xFE"
       "b\xFF"
       "c\xFE"
       "d\xFE"
       "e",
       2, 3},
      {"lines ended by LF alone", "a\nb\n", false, false, true,
       "a\xFF"
       "b",
       2, 1},
      {"the internal layout", "x\xFEy\xFFz", false, true, true, "x\xFEy\xFFz", 2, 2},
      {"nothing", "", false, false, false, "", 0, 0},
  };
  for (const TCase& test : cases) {
    std::string block;
    // Starting from -1 shows that the counts are written even when the text is refused, where both
    // must come back as 0.
    int records = -1, fields = -1;
    EXPECT_EQ(TGridManager::NormaliseDroppedText(test.text, test.csv, test.internal, block, records, fields), test.ok)
        << test.name;
    EXPECT_EQ(block, test.block) << test.name;
    EXPECT_EQ(records, test.records) << test.name;
    EXPECT_EQ(fields, test.fields) << test.name;
  }
}

// HandleDrop is called directly in most of these tests. Its first argument is the stage of the
// drag: 0 on entering, 1 while over the grid, 2 on leaving and 3 for the drop. It takes a global
// position and answers 0 to refuse.
class GridDropTest : public OnEveryBackend<GridFixture> {
protected:
  static QString Mime(const char* format) { return QString::fromStdString(ClipboardFormatMimeType(format)); }
  // `col` and `row` are grid coordinates that count the indicator column and the title row, so (2,
  // 1) is not record 1.
  static QPoint GlobalCentre(TGridManager& grid, int col, int row) {
    const TRect r = grid.CellRect(col, row);
    return grid.viewport()->mapToGlobal(QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  }
};
INSTANTIATE_TEST_SUITE_P(Demo, GridDropTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridDropTest, AGridReferenceIsTakenOnlyForALiveGridOfThisProcessAndAnOpenNotebook) {
  TTestNotebook notebook;
  TGridManager& source = OpenGrid();
  TGridManager& target = OpenGrid();
  source.SetNotebookLink(&notebook);
  target.SetNotebookLink(&notebook);
  const QByteArray reference = source.GridReference();
  EXPECT_EQ(target.ReferencedGrid(reference), &source);
  QByteArray other_process = reference;
  // XOR with a nonzero mask is certain to change the byte, whatever it was.
  other_process[0] = static_cast<char>(other_process[0] ^ 0x5A);
  EXPECT_EQ(target.ReferencedGrid(other_process), nullptr) << "another process";
  EXPECT_EQ(target.ReferencedGrid(reference.left(11)), nullptr) << "a short block";
  // The double's FindNotebook answers only to its current identifier, so renaming it makes the
  // notebook named in the reference impossible to find. The name is restored below for the checks
  // that follow.
  notebook.identifier = "NB2";
  EXPECT_EQ(target.ReferencedGrid(reference), nullptr) << "the notebook was closed";
  notebook.identifier = "NB1";
  // A grid that is gone is not found again, and its reference falls back to the text formats.
  TGridManager& gone = OpenGrid();
  gone.SetNotebookLink(&notebook);
  const QByteArray stale = gone.GridReference();
  // Destroys the grid opened last. `source` and `target` stay valid, as they refer to the grids
  // themselves and not to elements of the vector.
  grids_.pop_back();
  EXPECT_EQ(target.ReferencedGrid(stale), nullptr);
  QMimeData data;
  data.setData(Mime("Qv Grid Ref"), stale);
  data.setText("dropped");
  // The data carries both the stale reference and plain text. The drop is still accepted, but as a
  // text block and not as grid rows.
  EXPECT_EQ(target.HandleDrop(0, &data, 3, GlobalCentre(target, 2, 1), Qt::NoModifier), 1);
  EXPECT_FALSE(target.GridRowsDrop);
  EXPECT_TRUE(target.TextBlockDrop);
  target.HandleDrop(2, nullptr, 0, QPoint(), Qt::NoModifier);
  // The notebook is a local and dies before the fixture destroys the grids, so the links are cut
  // here.
  target.SetNotebookLink(nullptr);
  source.SetNotebookLink(nullptr);
}

TEST_P(GridDropTest, ADropScriptAnswering64RefusesAndFilesGoToTheImportWizardAsNames) {
  TTestNotebook notebook;
  TGridManager& grid = OpenGrid();
  grid.SetNotebookLink(&notebook);
  QMimeData text;
  text.setText("x");
  grid.GridComponent()->SetDropQuery(Hook("DropQuery", "Result := 64", grid.GridComponent()));
  EXPECT_EQ(grid.HandleDrop(0, &text, 3, GlobalCentre(grid, 2, 1), Qt::NoModifier), 0);
  EXPECT_EQ(grid.HandleDrop(1, &text, 3, GlobalCentre(grid, 2, 1), Qt::NoModifier), 0) << "over: refused too";
  // A script that fails counts as a refusal, and its error does not reach the caller.
  grid.GridComponent()->SetDropQuery(Hook("DropQuery", "Result := NoSuchFunction(1)", grid.GridComponent()));
  EXPECT_EQ(grid.HandleDrop(1, &text, 3, GlobalCentre(grid, 2, 1), Qt::NoModifier), 0) << "a script that raises";
  grid.GridComponent()->SetDropQuery(nullptr);

  // Two files: the wizard gets both names and is asked to add the file name.
  std::vector<std::string> calls;
  std::vector<std::string> names;
  notebook.wizard = MakeComObject<test::TTestObject>();
  notebook.wizard->Member("AddFilename", [&](std::vector<Variant>& args, bool put) {
    // In a property put the assigned value is the last argument, so args.back() is the new
    // setting.
    calls.push_back(std::string("AddFilename ") + (put && args.back().ToBool() ? "true" : "false"));
    return Variant();
  });
  notebook.wizard->Member("Files", [&](std::vector<Variant>& args, bool put) {
    calls.push_back(put ? "Files" : "Files get");
    if (SafeArray* array = args.back().parray()) {
      for (LONG i = 0; i < static_cast<LONG>(array->ElementCount()); ++i) {
        Variant element;
        array->GetElement(std::span<const LONG>(&i, 1), element);
        names.push_back(element.ToString());
      }
    }
    return Variant();
  });
  notebook.wizard->Member("Execute", [&](std::vector<Variant>&, bool) {
    calls.push_back("Execute");
    return Variant();
  });
  QMimeData files;
  // The second name has a space, a dollar sign and parentheses, and must reach the wizard
  // unchanged.
  files.setUrls({QUrl::fromLocalFile("/tmp/one.csv"), QUrl::fromLocalFile("/tmp/two $(x).csv")});
  const QPoint at = GlobalCentre(grid, 2, 1);
  // Entering with files answers 0 although FilesDrop is already set. Acceptance comes with the
  // next stage, when the drag is over the grid.
  EXPECT_EQ(grid.HandleDrop(0, &files, 3, at, Qt::NoModifier), 0);
  EXPECT_TRUE(grid.FilesDrop);
  EXPECT_EQ(grid.HandleDrop(1, &files, 3, at, Qt::NoModifier), 1);
  EXPECT_EQ(grid.HandleDrop(3, &files, 3, at, Qt::NoModifier), 1);
  EXPECT_EQ(notebook.imports, std::vector<TGridManager*>{&grid});
  // The wizard must be set up before it runs: first the AddFilename option, then the file names,
  // then Execute, each exactly once.
  EXPECT_EQ(calls, (std::vector<std::string>{"AddFilename true", "Files", "Execute"}));
  EXPECT_EQ(names, (std::vector<std::string>{"/tmp/one.csv", "/tmp/two $(x).csv"}));
  grid.SetNotebookLink(nullptr);
}

TEST_P(GridDropTest, TextDraggedOntoACellIsPastedThere) {
  TGridManager& grid = OpenGrid();
  TGridWindow window(grid);
  const int name = grid.GetColumnIndex("matter_name");
  auto* data = new QMimeData;
  data->setData(Mime("CSV"), "\"Smith, J.\",ignored-or-next\r\n\"Jones\"\r\n");
  // The offsets turn the data column and record 2 into grid coordinates.
  const TRect cell = grid.CellRect(name + grid.IndicatorOffset, 2 + grid.TitleOffset);
  const QPointF at((cell.Left + cell.Right) / 2.0, (cell.Top + cell.Bottom) / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(grid.TextBlockDrop);
  EXPECT_TRUE(grid.DropHighlighted());
  // The block is two records of two fields, so the highlight covers two columns and two rows
  // starting at the cell under the pointer. With offsets of 1, record 2 is grid row 3 and the last
  // row is 4.
  EXPECT_EQ(grid.DropHighlight(), (TGridRect{name + 1, 3, name + 2, 4}));
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The quoted comma stays inside its field, and the second record lands one row below the first.
  EXPECT_EQ(grid.GetAsString(name, 2), "Smith, J.");
  EXPECT_EQ(grid.GetAsString(name, 3), "Jones");
  EXPECT_FALSE(grid.DropHighlighted());
  // Drag events do not own their mime data, so it is released here, after both events have been
  // handled.
  delete data;
}

}  // namespace
}  // namespace qv
