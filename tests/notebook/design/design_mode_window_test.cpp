// Design mode from the Tools menu of a logged-in main window, as an administrator uses it:
// switched on for the Matters notebook, an editor moved with the mouse, the dialogs typed into,
// switched off again, and the notebook opened again with the editor in its new place.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "foundation/modal_message.h"
#include "grids/data_grid.h"
#include "grids/grid_editor.h"
#include "notebook/data_section_set.h"
#include "notebook/design/design_dialogs.h"
#include "notebook/design/design_mode_notebook.h"
#include "notebook/design/form_editor.h"
#include "notebook/notebook_windows.h"
#include "notebook/worksheet.h"
#include "shell/bars/side_bar.h"
#include "shell/main_window/command_steps.h"
#include "shell/main_window/embedding.h"
#include "shell/main_window/main_window_bars.h"
#include "shell/main_window/main_window_services.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::FlushEvents;

class DesignModeWindowTest : public testing_support::MainWindowFixture {
protected:
  void InstallMore() override { InstallDesignMode(); }
  void UninstallMore() override { UninstallDesignMode(); }
};

INSTANTIATE_TEST_SUITE_P(MainWindow, DesignModeWindowTest, ::testing::ValuesIn(testing_support::MainWindowCases(true)),
                         testing_support::MainWindowName);

TEST_P(DesignModeWindowTest, ToolsDesignModeOnAnEditorMovedWithTheMouseOffAndTheReopenedNotebookShowsItThere) {
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  QPointer<TWorksheet> notebook = OpenNotebooks().front();
  TDataGrid* header = notebook->SectionSet()->GetHeaderGrid();
  ASSERT_NE(header, nullptr);
  ASSERT_TRUE(notebook->DesignModePossible());

  ClickMenuPath({"Tools", "Design Mode"});
  ASSERT_TRUE(header->GetNotebookDesignMode()) << ::testing::PrintToString(boxes_);
  EXPECT_TRUE(IsFormEditorActive());
  EXPECT_EQ(header->GetDisplayMode(), dmDetail);
  EXPECT_FALSE(notebook->DesignModePossible());
  auto* design = dynamic_cast<TDesignModeNotebook*>(header->DesignNotebook());
  ASSERT_NE(design, nullptr);

  // matter_number dragged by (16, 8) on the 8-pixel grid, pressed on an even grid point.
  const int col = header->GetColumnIndex("matter_number");
  auto* editor = dynamic_cast<IGridEditor*>(header->DisplayColumnEntry(col).Column->Editor());
  ASSERT_NE(editor, nullptr);
  QWidget* widget = editor->EditorWidget();
  const QPoint start = widget->pos();
  const int widget_height = widget->height();
  const QPoint grab = QPoint(8, 8) - QPoint(start.x() % 8, start.y() % 8);
  QTest::mousePress(widget, Qt::LeftButton, {}, grab);
  QTest::mouseMove(widget, grab + QPoint(9, 4));
  QTest::mouseMove(widget, grab + QPoint(16, 8));
  QTest::mouseRelease(widget, Qt::LeftButton, {}, grab + QPoint(16, 8));
  EXPECT_EQ(widget->pos(), start + QPoint(16, 8));
  // The grid's next layout pass (here the one a record change makes) keeps it there.
  header->UpdateColumnStates(nullptr);
  EXPECT_EQ(widget->pos(), start + QPoint(16, 8)) << "a layout pass after the move";
  TDataGrid* properties = design->PropertyGrid();
  ASSERT_NE(properties, nullptr);
  const int key = properties->GetColumnIndex("property_key"), value = properties->GetColumnIndex("property_value");
  std::string top;
  for (int r = 0; r < properties->GetRecordCount(); ++r)
    if (properties->GetCellText(key, r) == "2028") top = properties->GetCellText(value, r);
  EXPECT_EQ(top, std::to_string(start.y() + 8));

  // The "Size" dialog, typed into and closed with Enter; then Escape changes nothing.
  const auto with_dialog = [&](int command, const std::function<void(QDialog&)>& drive) {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->activateWindow();
      QTest::qWait(20);
      drive(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    FormEditor()->ExecuteCommand(command, 0);
  };
  const auto type_into = [](QLineEdit* field, const char* text) {
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
  };
  with_dialog(4, [&](QDialog& dialog) {
    auto& form = static_cast<design::TSizeForm&>(dialog);
    QTest::mouseClick(form.HorizontalSize.button(3), Qt::LeftButton, {},
                      {6, form.HorizontalSize.button(3)->height() / 2});
    type_into(form.SizeWidth, "144");
    QTest::keyClick(form.SizeWidth, Qt::Key_Return);
  });
  EXPECT_EQ(widget->width(), 144);
  with_dialog(5, [&](QDialog& dialog) {
    auto& form = static_cast<design::TGridOptions&>(dialog);
    type_into(form.XStep, "4");
    QTest::keyClick(form.XStep, Qt::Key_Escape);
  });
  EXPECT_EQ(DesignGrid().GridXStep, 8);

  ClickMenuPath({"Tools", "Design Mode"});
  EXPECT_FALSE(header->GetNotebookDesignMode());
  EXPECT_FALSE(IsFormEditorActive());
  EXPECT_EQ(header->DesignNotebook(), nullptr);
  EXPECT_EQ(widget->pos(), start + QPoint(16, 8)) << "the editor stays where it was put";
  EXPECT_TRUE(notebook->DesignModePossible());
  // Switching off saved the rows, under the properties the layout reads.
  EXPECT_EQ(boxes_, std::vector<std::string>());
  const auto saved = [&](int property) {
    return Scalar("select property_value from ComponentProperty where component_key = 2001 and property_key = " +
                  std::to_string(property))
        .ToString();
  };
  EXPECT_EQ(saved(2028), std::to_string(start.y() + 8));
  EXPECT_EQ(saved(2029), std::to_string(start.x() + 16));
  EXPECT_EQ(saved(2031), "144");

  // Closed, the configuration reloaded from the Tools menu, opened again: the editor is where
  // it was put, at its new width.
  notebook->CloseForm();
  FlushEvents();
  ASSERT_TRUE(notebook.isNull());
  ClickMenuPath({"Tools", "Reload Menus"});
  ClickMenuPath({"Notebooks", "Practice", "Matters"});
  ASSERT_EQ(OpenNotebooks().size(), 1u) << ::testing::PrintToString(boxes_);
  header = OpenNotebooks().front()->SectionSet()->GetHeaderGrid();
  ASSERT_NE(header, nullptr);
  if (header->GetDisplayMode() != dmDetail) header->SetDisplayMode(dmDetail);
  editor =
      dynamic_cast<IGridEditor*>(header->DisplayColumnEntry(header->GetColumnIndex("matter_number")).Column->Editor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->EditorWidget()->geometry(), QRect(start + QPoint(16, 8), QSize(144, widget_height)));
  EXPECT_TRUE(failures_.empty()) << failures_.front();
}

}  // namespace
}  // namespace qv
