// The grid's clipboard: the three layouts of a copy, pastes through the editors, added records,
// refusals and the cleared selection.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include "grids/grid_manager.h"
#include "platform/dbengine/field_type.h"
#include "platform/rtl/streams.h"
#include "shell/clipboard_formats.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

using testing_support::GridFixture;
using testing_support::OnEveryBackend;
using testing_support::TGridWindow;
using testing_support::TShownMessages;

class GridClipboardTest : public OnEveryBackend<GridFixture> {
protected:
  static std::string Format(const char* name) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data ? data->data(QString::fromStdString(ClipboardFormatMimeType(name))).toStdString() : std::string();
  }
  static std::string Text() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data ? data->text().toStdString() : std::string();
  }
  // Selects display columns `from` to `to` of records `top` to `bottom`.
  static void Select(TGridManager& grid, int from, int top, int to, int bottom) {
    grid.SetSelection(
        {from + grid.IndicatorOffset, top + grid.TitleOffset, to + grid.IndicatorOffset, bottom + grid.TitleOffset});
  }
  static testing_support::TTestGridEditor* EditorFor(TGridManager& grid, int col) {
    return dynamic_cast<testing_support::TTestGridEditor*>(grid.GetColumnComponent(col)->GetInternalControl());
  }
};
INSTANTIATE_TEST_SUITE_P(Demo, GridClipboardTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

TEST_P(GridClipboardTest, CtrlInsertCopiesFromOneGridAndShiftInsertPastesIntoAnother) {
  TGridManager& source = OpenGrid();
  TGridManager& target = OpenGrid();
  const int number = source.GetColumnIndex("matter_number");
  const int name = source.GetColumnIndex("matter_name");
  ASSERT_EQ(name, number + 1) << "two neighbouring text columns of the demo Matters";
  {
    TGridWindow window(source);
    Select(source, number, 0, name, 1);
    QTest::keyClick(&source, Qt::Key_Insert, Qt::ControlModifier);
  }
  const std::string n0 = source.GetAsString(number, 0), m0 = source.GetAsString(name, 0);
  const std::string n1 = source.GetAsString(number, 1), m1 = source.GetAsString(name, 1);
  EXPECT_EQ(Format("Qv Grid"), n0 + "\xFE" + m0 + "\xFF" + n1 + "\xFE" + m1) << "raw values, never titles";
  const std::string titles =
      source.GetColumnComponent(number)->GetCaption() + "\t" + source.GetColumnComponent(name)->GetCaption() + "\r\n";
  EXPECT_EQ(Text(), titles + n0 + "\t" + m0 + "\r\n" + n1 + "\t" + m1);

  TGridWindow window(target);
  Select(target, number, 3, number, 3);
  QTest::keyClick(&target, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(target.GetAsString(number, 3), n0);
  EXPECT_EQ(target.GetAsString(name, 3), m0);
  EXPECT_EQ(target.GetAsString(number, 4), n1);
  EXPECT_EQ(target.GetAsString(name, 4), m1);
  EXPECT_TRUE(target.GetRecordModified(3));
  EXPECT_TRUE(target.GetModified());
  EXPECT_FALSE(target.Pasting);
  EXPECT_FALSE(target.Editing());
  EXPECT_EQ(source.GetAsString(number, 0), n0) << "the source is untouched";
}

TEST_P(GridClipboardTest, TheLayoutsQuoteForCsvOnlyAndWriteTitlesForSeveralColumnsWithoutShift) {
  TGridManager& grid = OpenGrid();
  const int number = grid.GetColumnIndex("matter_number");
  const int name = grid.GetColumnIndex("matter_name");
  grid.SetAsString(name, 0, "a,b");
  grid.SetAsString(name, 1, "tab\there");
  grid.SetAsString(name, 2, "\xC3\xBE\xC3\xBF");  // "þÿ": UTF-8 of $FE and $FF
  const std::string n1 = grid.GetAsString(number, 1);
  const std::string titles =
      grid.GetColumnComponent(number)->GetCaption() + "\t" + grid.GetColumnComponent(name)->GetCaption() + "\r\n";
  struct TCase {
    const char* name;
    int from, top, to, bottom;
    Qt::KeyboardModifiers modifiers;
    std::string internal, csv, text;
  };
  const TCase cases[] = {
      {"one cell", name, 0, name, 0, Qt::NoModifier, "a,b", "\"a,b\"", "a,b"},
      {"a TAB becomes a blank", name, 1, name, 1, Qt::NoModifier, "tab here", "\"tab here\"", "tab here"},
      {"two columns with Shift", number, 1, name, 1, Qt::ShiftModifier, n1 + "\xFE" + "tab here", n1 + ",\"tab here\"",
       n1 + "\ttab here"},
      {"two columns", number, 1, name, 1, Qt::NoModifier, n1 + "\xFE" + "tab here",
       grid.GetColumnComponent(number)->GetCaption() + "," + grid.GetColumnComponent(name)->GetCaption() + "\r\n" + n1 +
           ",\"tab here\"",
       titles + n1 + "\ttab here"},
      {"UTF-8 keeps its bytes", name, 2, name, 2, Qt::NoModifier, "\xC3\xBE\xC3\xBF", "\xC3\xBE\xC3\xBF",
       "\xC3\xBE\xC3\xBF"},
  };
  for (const TCase& test : cases) {
    Select(grid, test.from, test.top, test.to, test.bottom);
    grid.CopyToClipboard(test.modifiers);
    EXPECT_EQ(Format("Qv Grid"), test.internal) << test.name;
    EXPECT_EQ(Format("CSV"), test.csv) << test.name;
    EXPECT_EQ(Text(), test.text) << test.name;
  }
  // "þÿ" comes back whole: the internal layout's separators are bytes UTF-8 never holds.
  Select(grid, name, 2, name, 2);
  grid.CopyToClipboard();
  Select(grid, name, 4, name, 4);
  grid.PasteFromClipboard();
  EXPECT_EQ(grid.GetAsString(name, 4), "\xC3\xBE\xC3\xBF");
  // A selection below the records copies nothing.
  grid.SetSelection({name + 1, grid.RowCount() - 1, name + 1, grid.RowCount() - 1});
  EXPECT_FALSE(grid.BuildClipText(false, false, true, false).has_value());
}

TEST_P(GridClipboardTest, LinesPastTheLastRecordAddRecordsOnlyWhileAddingIsAllowed) {
  for (const bool can_add : {true, false}) {
    TGridManager& grid = OpenGrid();
    grid.CanAdd = can_add;
    const int name = grid.GetColumnIndex("matter_name");
    const int count = grid.GetRecordCount();
    grid.PasteBlock("x\r\ny\nz\r\n", name, false, count - 1);
    EXPECT_EQ(grid.GetAsString(name, count - 1), "x") << can_add;
    if (can_add) {
      ASSERT_EQ(grid.GetRecordCount(), count + 2) << "three lines from the last record: two records more";
      EXPECT_EQ(grid.GetAsString(name, count), "y");
      EXPECT_EQ(grid.GetAsString(name, count + 1), "z");
    } else {
      EXPECT_EQ(grid.GetRecordCount(), count) << "the paste stops after the last record";
    }
  }
}

TEST_P(GridClipboardTest, ReadOnlyColumnsAndRefusedValuesAreSkippedAndThePasteGoesOn) {
  TGridManager& grid = OpenGrid();
  TShownMessages messages;
  const int number = grid.GetColumnIndex("matter_number");
  const int name = grid.GetColumnIndex("matter_name");
  const int third = name + 1;
  ASSERT_LT(third, grid.ColCount() - grid.IndicatorOffset);
  const std::string number_before = grid.GetAsString(number, 0);
  const std::string name_before = grid.GetAsString(name, 0);
  // A read-only column is passed over; control characters are dropped.
  grid.GetColumnComponent(name)->readOnly_ = true;
  grid.PasteBlock("N\x01-1\tignored\t3", number, false, 0);
  EXPECT_EQ(grid.GetAsString(number, 0), "N-1");
  EXPECT_EQ(grid.GetAsString(name, 0), name_before);
  EXPECT_EQ(grid.GetAsString(third, 0), "3");
  EXPECT_TRUE(messages.texts.empty());
  grid.GetColumnComponent(name)->readOnly_ = false;

  // A value the editor refuses: one box for that cell, the next cell is still pasted.
  EditorFor(grid, number)->store_failure = "refused";
  grid.PasteBlock("N-2\tkept", number, false, 1);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Not all values were pasted"});
  EXPECT_NE(grid.GetAsString(number, 1), "N-2");
  EXPECT_EQ(grid.GetAsString(name, 1), "kept");
  EXPECT_FALSE(grid.Editing());
  // The paste runs the value through the field events; the after-field event may refuse it.
  EditorFor(grid, number)->store_failure.clear();
  EditorFor(grid, name)->after_field_answer = false;
  EditorFor(grid, name)->events.clear();
  messages.texts.clear();
  grid.PasteBlock("N-3\tnot taken", number, false, 2);
  EXPECT_EQ(grid.GetAsString(number, 2), "N-3");
  EXPECT_NE(grid.GetAsString(name, 2), "not taken");
  EXPECT_EQ(EditorFor(grid, name)->events, (std::vector<std::string>{"change", "after field"}));
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Not all values were pasted"});

  // Clearing cells whose events refuse shows nothing.
  messages.texts.clear();
  EditorFor(grid, name)->after_field_answer = true;
  EditorFor(grid, number)->store_failure = "refused";
  Select(grid, number, 0, name, 0);
  grid.ClearSelection();
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(grid.GetAsString(number, 0), "N-1");
  EXPECT_EQ(grid.GetAsString(name, 0), "") << "the cell that takes it is cleared";
}

// Whether Cut and Clear may change the selection is judged cell by cell on each record's own
// attributes, so it does not depend on the way the person dragged (which decides the current
// record, for which the editor is styled).
TEST_P(GridClipboardTest, TheSelectionIsJudgedTheSameWhicheverWayItWasDragged) {
  TGridManager& grid = OpenGrid();
  const int name = grid.GetColumnIndex("matter_name");
  ASSERT_GE(grid.GetRecordCount(), 3);
  grid.SetCellReadOnly(name, 0, 1);
  grid.SetCellReadOnly(name, 2, 1);
  const struct {
    const char* way;
    int anchor, current;
    bool may_change;
  } cases[] = {
      {"the read-only cell alone", 0, 0, false},  {"the other read-only cell alone", 2, 2, false},
      {"down onto a writable cell", 0, 1, true},  {"up onto a read-only cell", 1, 0, true},
      {"down onto a read-only cell", 1, 2, true}, {"up from a read-only cell", 2, 1, true},
      {"over all three, down", 0, 2, true},       {"over all three, up", 2, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    // The drag ends on the current record, for which the editor is styled.
    grid.SetCurrentRecord(c.current);
    grid.SetSelection({name + grid.IndicatorOffset, c.anchor + grid.TitleOffset, name + grid.IndicatorOffset,
                       c.current + grid.TitleOffset});
    EXPECT_EQ(grid.CanModifySelection(), c.may_change);
  }
}

TEST_P(GridClipboardTest, ABinaryTextPastesExactlyItsBytesIntoABlobAndCopiesBackAsHex) {
  // A data set of the configuration's file table, whose file_blob is a blob: the test's own row
  // only (it has no date; the demo's report files there have one).
  AddComponent(9500, "Files Data Set", 1111, 14);
  AddProperty(95001, 9500, 235, "select * from PropertyFile where file_date is null");
  Exec("insert into PropertyFile (file_name) values ('one.bin')");
  Session().ComponentsConfig().LoadComponentTemplates(Session(), true);
  auto component = NewGridComponent("Files Grid");
  AddColumn(*component, "file_name", 1, true, "file_name", "PropertyFile");
  AddColumn(*component, "file_blob", 2, true, "file_blob", "PropertyFile");
  TGridManager& grid = MakeGrid(std::move(component));
  grid.CanAdd = grid.CanUpdate = grid.CanFind = true;
  grid.SetDatasetKey(9500);
  grid.ActivateDataset(gmBrowse);
  ASSERT_EQ(grid.GetRecordCount(), 1);
  const int blob = grid.GetColumnIndex("file_blob");
  ASSERT_TRUE(IsBlobType(grid.Dataset()->GetColumnType(grid.GetDataIndex(blob))));
  EXPECT_TRUE(grid.PasteCell(blob, 0, "<__binary>414243</__binary>"));
  TMemoryStream* stream = grid.Dataset()->GetAsStream(grid.GetDataIndex(blob), 0);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->Size(), 3);
  EXPECT_EQ(std::string(static_cast<const char*>(stream->Memory()), 3), "ABC");
  EXPECT_EQ(grid.GetRawCellText(blob, 0), "<__binary>414243</__binary>");
  // An incomplete pair ends the bytes.
  EXPECT_TRUE(grid.PasteCell(blob, 0, "<__BINARY>41424"));
  EXPECT_EQ(grid.GetRawCellText(blob, 0), "<__binary>4142</__binary>");
}

}  // namespace
}  // namespace qv
