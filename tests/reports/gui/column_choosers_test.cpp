// The column choosers over the demo Matters grid, its columns given the captions, names and
// editors each case needs, driven by clicks and keys.

#include "reports/gui/column_choosers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "config/column_component.h"
#include "grids/grid_manager.h"
#include "tests/grids/grid_fixture.h"

namespace qv {
namespace {

// Drives the column choosers against five grid columns that SetUp rewrites, so that the expected
// lists depend on the table there and not on the demo's own columns. Texts, Rows and Select turn
// list contents into plain strings and set selections by row, which keeps each check to one
// comparison. The tests go from the two plain column lists through the group dialog's buttons and
// double clicks to moving rows. Row numbers in a list and column numbers in the grid differ,
// because some columns get no item.
class ColumnChoosersTest : public testing_support::OnEveryBackend<testing_support::GridFixture> {
protected:
  void SetUp() override {
    GridFixture::SetUp();
    // A skip or a fatal failure inside the base SetUp returns just from that function, so it has
    // to be tested for here before the grid is opened.
    if (IsSkipped() || HasFatalFailure()) return;
    grid_ = &OpenGrid();
    ASSERT_GE(grid_->GetColumnCount(), 5);
    // 0: a currency column without caption or names; 1: a hidden number column; 2: an amount
    // with a caption; 3: named by its source; 4: named by its target only.
    struct TColumn {
      const char* caption;
      const char* source;
      const char* target;
      const char* editor;
      bool shown;
    };
    // The lists show the caption, else the source name, else the target name: "Amount",
    // "matter_name" and "billing_code" for columns 2, 3 and 4. Column 0 has none of the three and
    // column 1 is hidden, so the general list leaves both out.
    const TColumn columns[] = {
        {"", "", "", "Currency", true},
        {"Hidden", "hidden_amount", "", "number", false},
        {"Amount", "amount", "", "calculator", true},
        {"", "matter_name", "", "edit", true},
        {"", "", "billing_code", "edit", true},
    };
    for (int i = 0; i < 5; ++i) {
      TColumnComponent* column = grid_->GetColumnComponent(i);
      ASSERT_NE(column, nullptr);
      column->SetCaption(columns[i].caption);
      column->sourceColumnName_ = columns[i].source;
      column->targetColumnName_ = columns[i].target;
      column->editControl_ = columns[i].editor;
      column->SetShown(columns[i].shown);
    }
    // Further demo columns are hidden, or they would turn up in the expected lists.
    for (int i = 5; i < grid_->GetColumnCount(); ++i) grid_->GetColumnComponent(i)->SetShown(false);
  }
  static std::vector<std::string> Texts(QTreeWidget& list, int column = 0) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      texts.push_back(list.topLevelItem(i)->text(column).toStdString());
    return texts;
  }
  // Renders each chosen row as caption, direction and page break, for example "Amount Desc N".
  static std::vector<std::string> Rows(TGetGroupColumnList& dialog) {
    std::vector<std::string> rows;
    for (int i = 0; i < dialog.ChosenCount(); ++i)
      rows.push_back(dialog.ChosenCaption(i) + (dialog.ChosenAscending(i) ? " Asc" : " Desc") +
                     (dialog.ChosenPageBreak(i) ? " Y" : " N"));
    return rows;
  }
  static void Select(QTreeWidget& list, const std::vector<int>& rows) {
    // Clears first, so the selection is exactly the given rows. Each row must exist, because
    // topLevelItem answers null beyond the end.
    list.clearSelection();
    for (int row : rows) list.topLevelItem(row)->setSelected(true);
  }

  TGridManager* grid_ = nullptr;
};

TEST_P(ColumnChoosersTest, TheTwoColumnListsTakeTheirColumns) {
  std::unique_ptr<TGetColumnList> all(TGetColumnList::Create(*grid_));
  EXPECT_EQ(all->windowTitle(), "Select Columns");
  EXPECT_EQ(Texts(*all->lvColumns), (std::vector<std::string>{"Amount", "matter_name", "billing_code"}));
  std::unique_ptr<TGetColumnList> numeric(TGetColumnList::CreateNumeric(*grid_));
  // The numeric list keeps column 0 although its text is empty, since its editor is "Currency".
  // The "number" column stays out because it is hidden.
  EXPECT_EQ(Texts(*numeric->lvColumns), (std::vector<std::string>{"", "Amount"}));
  EXPECT_TRUE(numeric->HasColumns());
}

TEST_P(ColumnChoosersTest, CheckedColumnsAnswerByNameAndCaption) {
  std::unique_ptr<TGetColumnList> list(TGetColumnList::Create(*grid_));
  list->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
  // The argument is the grid's column number, not the list row: column 4 sits in row 2.
  list->CheckColumn(4);
  list->CheckColumn(1);  // no item: nothing
  EXPECT_EQ(list->CheckedCount(), 1);
  EXPECT_EQ(list->CheckedName(0), "");  // named by its target only
  EXPECT_EQ(list->CheckedCaption(0), "billing_code");
  // One column is checked, so index 1 is past the end and answers with an empty name instead of
  // failing.
  EXPECT_EQ(list->CheckedName(1), "");
  // Space checks the current item, as a person does it.
  list->lvColumns->setFocus();
  list->lvColumns->setCurrentItem(list->lvColumns->topLevelItem(1));
  QTest::keyClick(list->lvColumns, Qt::Key_Space);
  EXPECT_EQ(list->CheckedCount(), 2);
  // Checked columns are numbered in list order, not in the order of checking: matter_name was
  // checked second but stands above billing_code.
  EXPECT_EQ(list->CheckedName(0), "matter_name");
  QTest::mouseClick(list->bSelectNone, Qt::LeftButton);
  EXPECT_EQ(list->CheckedCount(), 0);
  QTest::mouseClick(list->bSelectAll, Qt::LeftButton);
  EXPECT_EQ(list->CheckedCount(), 3);
  list->resize(420, 300);
  // Lets the resize reach the list before its column width is compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(list->lvColumns->columnWidth(0), list->lvColumns->viewport()->width() - 8);
  // Enter in the list takes the default button.
  list->lvColumns->setFocus();
  QTest::keyClick(list->lvColumns, Qt::Key_Return);
  EXPECT_EQ(list->result(), QDialog::Accepted);
}

TEST_P(ColumnChoosersTest, GroupsStartInColumnOrderAndMoveBackToTheirPlace) {
  // Column, page break, ascending.
  const std::vector<TNBReportGridOptions::TGrouping> groups = {{"billing_code", true, false},
                                                               {"MATTER_NAME", false, true}};
  TGetGroupColumnList dialog(*grid_, groups);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(Texts(*dialog.lvAvailCols), std::vector<std::string>{"Amount"});
  // The groups were passed with billing_code first, yet they start in grid order, 3 before 4.
  // "MATTER_NAME" also finds its column despite the different case.
  EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"matter_name Asc N", "billing_code Desc Y"}));
  EXPECT_EQ(dialog.ChosenName(1), "billing_code");
  EXPECT_EQ(dialog.ChosenColumn(0), grid_->GetColumnComponent(3));

  Select(*dialog.lvAvailCols, {0});
  QTest::mouseClick(dialog.bbAdd, Qt::LeftButton);
  // An added column goes to the end, ascending and without a page break.
  EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"matter_name Asc N", "billing_code Desc Y", "Amount Asc N"}));
  EXPECT_EQ(dialog.lvAvailCols->topLevelItemCount(), 0);

  Select(*dialog.lvGroupCols, {0, 2});
  QTest::mouseClick(dialog.bbRemove, Qt::LeftButton);
  // Amount was added last, but it returns ahead of matter_name because the available list follows
  // the grid's order.
  EXPECT_EQ(Texts(*dialog.lvAvailCols), (std::vector<std::string>{"Amount", "matter_name"}));
  EXPECT_EQ(Rows(dialog), std::vector<std::string>{"billing_code Desc Y"});

  dialog.lvGroupCols->setCurrentItem(dialog.lvGroupCols->topLevelItem(0));
  QTest::mouseClick(dialog.bOrder, Qt::LeftButton);
  QTest::mouseClick(dialog.bBreak, Qt::LeftButton);
  // Each button flips one setting of the current row, so "Desc Y" becomes "Asc N".
  EXPECT_EQ(Rows(dialog), std::vector<std::string>{"billing_code Asc N"});
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_P(ColumnChoosersTest, ADoubleClickActsByWhereItHitsTheRow) {
  struct TCase {
    int x;
    std::vector<std::string> rows;
  };
  // Every case starts from "Amount Asc N". Left of 100 the row is removed, strictly between 100
  // and 150 the direction flips, and beyond 150 the page break flips. The borders 100 and 150
  // themselves change nothing.
  const TCase cases[] = {
      {100, {"Amount Asc N"}}, {150, {"Amount Asc N"}}, {120, {"Amount Desc N"}}, {151, {"Amount Asc Y"}}, {99, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.x);
    // A fresh dialog for each case keeps one click's change out of the next.
    TGetGroupColumnList dialog(*grid_, {{"amount", false, true}});
    dialog.resize(700, 400);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* viewport = dialog.lvGroupCols->viewport();
    const int y = dialog.lvGroupCols->visualItemRect(dialog.lvGroupCols->topLevelItem(0)).center().y();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(c.x, y));
    EXPECT_EQ(Rows(dialog), c.rows);
    // Below the rows a double click hits nothing.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(c.x, viewport->height() - 2));
    EXPECT_EQ(Rows(dialog), c.rows);
  }
}

TEST_P(ColumnChoosersTest, RowsMoveWithinTheGroupListOnly) {
  TGetGroupColumnList dialog(*grid_,
                             {{"amount", false, true}, {"matter_name", false, true}, {"billing_code", false, true}});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  TGroupColumnsView& view = *dialog.lvGroupCols;
  // Dropped below the rows, the selection goes to the end in its order.
  Select(view, {0, 1});
  // There is no item at that point, so itemAt gives null, which MoveSelectedBefore takes as the
  // end of the list.
  view.MoveSelectedBefore(view.itemAt(QPoint(10, view.viewport()->height() - 2)));
  EXPECT_EQ(Texts(view), (std::vector<std::string>{"billing_code", "Amount", "matter_name"}));
  Select(view, {2});
  // Row 2 is matter_name after the first move, and it goes ahead of billing_code.
  view.MoveSelectedBefore(view.topLevelItem(0));
  EXPECT_EQ(Texts(view), (std::vector<std::string>{"matter_name", "billing_code", "Amount"}));
  // A drop that does not come from the list itself is refused.
  QMimeData data;
  data.setText("amount");
  // An event built by hand has no source widget, which is what marks it as foreign to the list.
  QDropEvent drop(QPointF(10, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
  // Item views receive their drops through the viewport, so the event is sent there.
  QCoreApplication::sendEvent(view.viewport(), &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(Texts(view), (std::vector<std::string>{"matter_name", "billing_code", "Amount"}));
}

// Takes just the first configuration backend, so each test runs once.
INSTANTIATE_TEST_SUITE_P(Demo, ColumnChoosersTest, ::testing::ValuesIn({testing_support::ConfigBackends().front()}),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv
