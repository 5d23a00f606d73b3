// The form editor on the detail container of the Matters header grid, driven with the mouse as
// an administrator does: selection, moves and sizes with snapping, the align and size commands,
// captions, the grid dots and the three dialogs.

#include "notebook/design/form_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "controls/field_editors.h"
#include "grids/grid_editor.h"
#include "notebook/design/design_dialogs.h"
#include "notebook/design/design_mode_interface.h"
#include "tests/notebook/notebook_fixture.h"

namespace qv {
namespace {

using testing_support::FlushEvents;

// Records what the form editor reports.
class TRecordingNotebook : public IDesignModeInterface {
public:
  // Counts without ever deleting: the object is a member of the fixture, so reaching 0 must not
  // free it.
  int AddRef() override { return ++references; }
  int Release() override { return --references; }
  void SelectionChanged(QWidget* control, bool double_click) override {
    // A null control is recorded like the others; the tests expect one when several controls are
    // selected.
    selections.push_back(control);
    double_clicks.push_back(double_click);
  }
  void ControlPlaced(QWidget* control, int top, int left, int height, int width, bool caption_visible) override {
    // The call passes top, left, height, width while QRect takes left, top, width, height, so the
    // values are reordered here.
    placed.push_back({control, QRect(left, top, width, height), caption_visible});
  }
  void SaveTopSectionHeight() override { ++top_section_saves; }
  void SaveTabularColumnWidths() override { ++column_width_saves; }
  struct TPlaced {
    QWidget* control;
    QRect rect;
    bool caption_visible;
  };
  // Expected to be 1 while the form editor is attached and 0 once it is detached.
  int references = 0;
  std::vector<QWidget*> selections;
  // Entry i belongs to selections[i], as both lists grow in the same call.
  std::vector<bool> double_clicks;
  std::vector<TPlaced> placed;
  int top_section_saves = 0, column_width_saves = 0;
};

// Attaches the form editor directly to the detail container of the header grid, with a
// TRecordingNotebook as its partner. The tests can therefore check what is reported without a
// design notebook or its property rows taking part.
class FormEditorTest : public testing_support::NotebookFixture {
protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallFieldEditors();
    // Boxes are recorded and answered with mrOk, so a refused dialog entry does not stop the run
    // on a second modal window.
    previous_boxes_ = SetModalMessageHandlers({[this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
                                                 boxes.push_back(text);
                                                 return static_cast<int>(mrOk);
                                               },
                                               [this](const std::string& text) { boxes.push_back(text); }});
    Worksheet();
    Open(false);
    FindMatters({2});
    ShowActive();
    header_ = set_->GetHeaderGrid();
    ASSERT_NE(header_, nullptr);
    ASSERT_EQ(header_->GetDisplayMode(), dmDetail);
    container_ = header_->InternalScroll()->Content();
    // At least 900 by 700, because the tests use points such as 850, 650 and 800, 600 as empty
    // background.
    container_->resize(std::max(container_->width(), 900), std::max(container_->height(), 700));
    for (int c = 0; c < header_->DisplayColumnListCount(); ++c) {
      auto* editor = dynamic_cast<IGridEditor*>(header_->DisplayColumnEntry(c).Column->Editor());
      // Hidden editors are left out, since a mouse click could not reach them.
      if (editor && editor->EditorWidget() && editor->EditorWidget()->isVisible()) {
        editors_.push_back(editor->EditorWidget());
        // Pushed together with the editor, so labels_[i] is the caption of editors_[i]; it can be
        // null for a column without a label.
        labels_.push_back(header_->DisplayColumnEntry(c).DetailLabel);
      }
    }
    // Several tests use editors_[2], so fewer than three editors must stop here rather than run
    // past the end of the vector.
    ASSERT_GE(editors_.size(), 3u);
    header_->SetDesignMode(true);
    // The settings are shared by the whole process, so each test starts from the defaults, among
    // them the steps of 8 that the dialog test expects to read.
    DesignGrid() = TDesignGridSettings();
    AttachFormEditor(container_, &notebook_);
    editor_ = FormEditor();
  }
  void TearDown() override {
    // Detached while container_ and notebook_ both still exist, before the base class takes the
    // window down.
    if (FormEditor()) AttachFormEditor(nullptr, nullptr);
    SetModalMessageHandlers(previous_boxes_);
    NotebookFixture::TearDown();
  }
  // A left click at `point` of the container, as the mouse gives it.
  void Click(QWidget* widget, QPoint point, Qt::KeyboardModifiers keys = {}) {
    QTest::mouseClick(widget, Qt::LeftButton, keys, point);
  }
  // Presses at `from` inside `widget`, moves to `to` (same widget's coordinates), releases.
  void Drag(QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // The stop halfway makes the drag arrive as several moves, so snapping has to work from the
    // start of the drag and not add up from move to move.
    QTest::mouseMove(widget, (from + to) / 2);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
  }
  // Places the editors side by side at y = 200 with these lefts and widths.
  void Lay(const std::vector<std::pair<int, int>>& places) {
    // Editors without a place of their own go down to y = 500, out of the way of the clicks and
    // rubber bands.
    for (std::size_t i = places.size(); i < editors_.size(); ++i) editors_[i]->move(20 * static_cast<int>(i), 500);
    // Each editor sits 40 below the one before and is 24 high: the tops are 200, 240 and 280, so
    // they never overlap vertically even where their horizontal ranges do.
    for (std::size_t i = 0; i < places.size(); ++i)
      editors_[i]->setGeometry(places[i].first, 200 + 40 * static_cast<int>(i), places[i].second, 24);
  }
  // The first click has no modifier and starts a new selection, the Shift-clicks add to it. count
  // must be at least 1 and at most the number of editors.
  void SelectEditors(std::size_t count) {
    editor_->ClearSelection();
    Click(editors_[0], {3, 3});
    for (std::size_t i = 1; i < count; ++i) Click(editors_[i], {3, 3}, Qt::ShiftModifier);
    ASSERT_EQ(editor_->Selection().size(), count);
  }
  // Runs the dialog a command opens with `drive` once it shows.
  void WithDialog(int command, const std::function<void(QDialog&)>& drive) {
    bool driven = false;
    // The timer has to be started before the command, because the command returns only after the
    // dialog is closed; the timer fires inside the dialog's own event loop. For the same reason
    // the captured references remain valid.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->activateWindow();
      // Typed keys and focus depend on the active window, so the test waits for it before it
      // types.
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
      QTest::qWait(20);  // the notebook's deferred focus settles first
      drive(*dialog);
      driven = true;
      // A dialog that drive left open is cancelled here; otherwise ExecuteCommand would not come
      // back.
      if (dialog->isVisible()) dialog->reject();
    });
    editor_->ExecuteCommand(command, 0);
    // Fails when the dialog never showed or an assertion ended the timer's function early, cases
    // in which drive checked nothing.
    EXPECT_TRUE(driven);
  }
  // A click on a radio button's or check box's indicator.
  static void ClickButton(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, {6, button->height() / 2}); }
  static void TypeInto(QWidget* field, const char* text) {
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    // The old text is selected and deleted first, so what is typed replaces it instead of being
    // inserted into it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    // Real key presses pass through the field's input filter, which setText would bypass.
    QTest::keyClicks(field, text);
  }

  TDataGrid* header_ = nullptr;
  QWidget* container_ = nullptr;
  std::vector<QWidget*> editors_;
  std::vector<QLabel*> labels_;
  // The form editor holds its address, so it has to outlive the attachment.
  TRecordingNotebook notebook_;
  TFormEditor* editor_ = nullptr;
  std::vector<std::string> boxes;

private:
  TModalMessageHandlers previous_boxes_;
};

TEST_P(FormEditorTest, AClickSelectsAnEditorAndADragMovesItSnappedWithItsCaption) {
  struct TCase {
    int step;
    // Each coordinate goes to the nearest multiple of the step: with step 8, 13 becomes 16 and 21
    // becomes 24, while step 1 leaves both alone.
    QPoint drop, lands;
  } cases[] = {{8, {13, 21}, {16, 24}}, {1, {13, 21}, {13, 21}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.step);
    DesignGrid().GridXStep = DesignGrid().GridYStep = static_cast<std::uint8_t>(c.step);
    QWidget* editor = editors_[0];
    // Starting at the origin makes the distance dragged equal to the final position.
    editor->move(0, 0);
    QLabel* label = labels_[0];
    const QPoint label_at = label ? label->pos() : QPoint();
    notebook_.placed.clear();
    // Pressed 2 pixels inside its corner, dropped so that its corner would be at `drop`.
    Drag(editor, {2, 2}, c.drop + QPoint(2, 2));
    EXPECT_EQ(editor->pos(), c.lands);
    ASSERT_EQ(editor_->Selection().size(), 1u);
    EXPECT_EQ(editor_->Selection().front(), editor);
    EXPECT_TRUE(editor_->Handle(8)->isVisible());
    ASSERT_FALSE(notebook_.placed.empty());
    EXPECT_EQ(notebook_.placed.front().control, editor);
    // The report carries the snapped position, not the one under the pointer.
    EXPECT_EQ(notebook_.placed.front().rect.topLeft(), c.lands);
    if (label) {
      // The editor came from 0, 0, so lands is also the distance the caption must have moved with
      // it.
      EXPECT_EQ(label->pos(), label_at + c.lands);
      // The editor is reported first and its caption last.
      EXPECT_EQ(notebook_.placed.back().control, label);
    }
    EXPECT_EQ(notebook_.selections.back(), editor);
  }
}

TEST_P(FormEditorTest, AShiftClickAddsAControlOfTheSameParentAndReplacesOneOfAnother) {
  Click(editors_[0], {3, 3});
  Click(editors_[1], {3, 3}, Qt::ShiftModifier);
  EXPECT_EQ(editor_->Selection().size(), 2u);
  EXPECT_FALSE(editor_->Handle(1)->isVisible());  // marks instead of handles
  // With more than one control selected there is no single control to name, so null is reported.
  EXPECT_EQ(notebook_.selections.back(), nullptr);
  // A Shift-click on a selected control takes it out again.
  Click(editors_[1], {3, 3}, Qt::ShiftModifier);
  ASSERT_EQ(editor_->Selection().size(), 1u);
  // An editor on a panel of its own has another parent: the Shift-click replaces the selection.
  auto* panel = new QWidget(container_);
  panel->setGeometry(500, 400, 300, 100);
  panel->show();
  // setParent hides a widget, which is why it is shown again below; a hidden editor would not
  // receive the click.
  editors_[2]->setParent(panel);
  editors_[2]->move(10, 10);
  editors_[2]->show();
  FlushEvents();
  Click(editors_[2], {3, 3}, Qt::ShiftModifier);
  ASSERT_EQ(editor_->Selection().size(), 1u);
  EXPECT_EQ(editor_->Selection().front(), editors_[2]);
}

TEST_P(FormEditorTest, ARubberBandOnTheBackgroundSelectsTheControlsItMeets) {
  // Captions lie on the same container and could be caught by the band, which would spoil the
  // count.
  for (QLabel* label : labels_)
    if (label) label->hide();
  Lay({{0, 50}, {100, 50}, {300, 50}});
  // The band ends at 160, 250. It crosses the second editor, which reaches from 240 to 264, only
  // in part, and that is enough; the third starts at x = 300 and is missed.
  Drag(container_, {0, 190}, {160, 250});
  ASSERT_EQ(editor_->Selection().size(), 2u);
  // The union of both editors: from 0, 200 to 150, 264, so 150 wide and 64 high.
  EXPECT_EQ(editor_->SelectionRect(), QRect(0, 200, 150, 64));
  Click(container_, {850, 650});
  EXPECT_TRUE(editor_->Selection().empty());
}

TEST_P(FormEditorTest, TheBottomRightHandleSizesButNeverPassesTheTopLeftCorner) {
  QWidget* editor = editors_[0];
  editor->setGeometry(96, 96, 120, 24);
  DesignGrid().GridXStep = DesignGrid().GridYStep = 1;
  Click(editor, {3, 3});
  TControlHandle* handle = editor_->Handle(8);
  ASSERT_TRUE(handle->isVisible());
  // The handle starts 2 pixels inside the corner: 96 + 120 - 2 = 214 across and 96 + 24 - 2 = 118
  // down.
  EXPECT_EQ(handle->pos(), QPoint(96 + 120 - 2, 96 + 24 - 2));
  // Far above and left of the top-left corner and back in one drag: the pointer stopped at the
  // corner, so the size follows the pointer again from there.
  QTest::mousePress(handle, Qt::LeftButton, {}, {2, 2});
  QTest::mouseMove(handle, {-400, -300});
  // The outline shrinks to nothing at the top-left corner and does not turn over to the other
  // side.
  EXPECT_EQ(editor_->SelectionRect(), QRect(96, 96, 0, 0));
  QTest::mouseMove(handle, {32, 12});
  QTest::mouseRelease(handle, Qt::LeftButton, {}, {32, 12});
  // Pressed at 2, 2 and released at 32, 12, the handle travelled 30 and 10: the width goes from
  // 120 to 150 and the height from 24 to 34.
  EXPECT_EQ(editor->geometry(), QRect(96, 96, 150, 34));
  EXPECT_EQ(editor_->Handle(8)->pos(), QPoint(96 + 150 - 2, 96 + 34 - 2));
}

TEST_P(FormEditorTest, AlignAndSpaceCommandsNeedEnoughControls) {
  const int client = container_->width();
  struct TCase {
    const char* name;
    std::vector<std::pair<int, int>> places;  // left, width
    std::size_t selected;
    int command, argument;
    // The lefts expected afterwards, worked out by hand. Right sides: 37 + 50 = 87, so an editor
    // 60 wide goes to 27. Centres: 40 + 25 = 65, so one 20 wide goes to 55. Equal spacing: 301
    // pixels less 150 of editors leave 151 for two gaps, rounded up to 76 each, which gives 126
    // and 252.
    std::vector<int> lefts;
  } cases[] = {
      {"left sides of one", {{37, 50}}, 1, 10, 1, {37}},
      {"centre one in window", {{37, 50}}, 1, 10, 5, {(client - 50 - 1) / 2}},
      {"left sides", {{37, 50}, {90, 60}}, 2, 10, 1, {37, 37}},
      {"right sides", {{37, 50}, {90, 60}}, 2, 10, 3, {37, 27}},
      {"centres", {{40, 50}, {90, 20}}, 2, 10, 2, {40, 55}},
      {"space equally", {{0, 50}, {100, 50}, {251, 50}}, 3, 10, 4, {0, 126, 252}},
      {"overlapping are not spaced", {{0, 50}, {20, 50}, {40, 50}}, 3, 10, 4, {0, 20, 40}},
      {"space equally needs two", {{0, 50}}, 1, 10, 4, {0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lay(c.places);
    SelectEditors(c.selected);
    // The grid steps are still 8 here, yet lefts such as 37 and 27 are expected: these commands
    // place controls exactly and do not snap.
    editor_->ExecuteCommand(c.command, c.argument);
    for (std::size_t i = 0; i < c.lefts.size(); ++i) EXPECT_EQ(editors_[i]->x(), c.lefts[i]) << i;
  }
}

TEST_P(FormEditorTest, SizeCommandsAndTheirDialogTypedAndClosedWithEnterOrEscape) {
  Lay({{0, 50}, {100, 80}});
  SelectEditors(2);
  editor_->ExecuteCommand(11, 1);  // shrink to smallest horizontally
  EXPECT_EQ(editors_[1]->width(), 50);
  // The vertical choice sits four bits above the horizontal one in the argument, so 2 << 4 is 32
  // and leaves the width alone.
  editor_->ExecuteCommand(11, 2 << 4);  // grow to largest vertically: both 24 already
  EXPECT_EQ(editors_[0]->height(), 24);
  // The dialog: "Width:" 120 typed into its focused edit, closed with Enter.
  WithDialog(4, [&](QDialog& dialog) {
    auto& form = static_cast<design::TSizeForm&>(dialog);
    EXPECT_EQ(form.SizeWidth->text(), "0");
    ClickButton(form.HorizontalSize.button(3));
    TypeInto(form.SizeWidth, "1x2-0");
    // The field drops the letter and the minus sign as they are typed, which leaves the digits
    // 120.
    EXPECT_EQ(form.SizeWidth->text(), "120");
    QTest::keyClick(form.SizeWidth, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_EQ(editors_[0]->width(), 120);
  EXPECT_EQ(editors_[1]->width(), 120);
  // Escape changes nothing.
  WithDialog(4, [&](QDialog& dialog) {
    auto& form = static_cast<design::TSizeForm&>(dialog);
    ClickButton(form.HorizontalSize.button(3));
    TypeInto(form.SizeWidth, "70");
    QTest::keyClick(form.SizeWidth, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_EQ(editors_[0]->width(), 120);
  // A width of 0 is refused and the dialog stays, the focus in the width.
  WithDialog(4, [&](QDialog& dialog) {
    auto& form = static_cast<design::TSizeForm&>(dialog);
    ClickButton(form.HorizontalSize.button(3));
    TypeInto(form.SizeWidth, "0");
    QTest::keyClick(form.SizeWidth, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(form.SizeWidth->hasFocus());
    ClickButton(form.VerticalSize.button(3));
    // The width is made valid so that the check gets as far as the empty height; with 0 still
    // there, the width message would come again.
    form.SizeWidth->setText("5");
    form.SizeHeight->setText("");
    form.OKButton->click();
    EXPECT_TRUE(dialog.isVisible());
  });
  // One box for each refused attempt, in the order of the attempts.
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"Width must be greater than 0", "Invalid height entry.  Please re-enter."}));
  EXPECT_EQ(editors_[0]->width(), 120);
}

TEST_P(FormEditorTest, GridOptionsAreTypedAndRefusedWhileAnEntryIsWrong) {
  // Typed and closed with Enter: a step above 255 becomes 255.
  WithDialog(5, [&](QDialog& dialog) {
    auto& form = static_cast<design::TGridOptions&>(dialog);
    EXPECT_EQ(form.XStep->text(), "8");
    TypeInto(form.XStep, "300");
    TypeInto(form.YStep, "4");
    ClickButton(form.VisibleGrid);
    QTest::keyClick(form.YStep, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
  });
  // The step is stored in a byte: 300 is held at 255 and does not wrap round to 44.
  EXPECT_EQ(DesignGrid().GridXStep, 255);
  EXPECT_EQ(DesignGrid().GridYStep, 4);
  EXPECT_FALSE(DesignGrid().ShowGrid);
  // Escape changes nothing; Cancel, too, is refused while an entry is wrong.
  struct TCase {
    const char *x, *y, *message;
  } cases[] = {{"", "4", "Invalid increment entry - please re-enter"},
               {"0", "4", "X increment must be greater than 0"},
               {"4", "0", "Y increment must be greater than 0"}};
  for (const TCase& c : cases) {
    // Cleared for each case, so the comparison below sees the message of this case alone.
    boxes.clear();
    WithDialog(5, [&](QDialog& dialog) {
      auto& form = static_cast<design::TGridOptions&>(dialog);
      TypeInto(form.XStep, c.x);
      TypeInto(form.YStep, c.y);
      form.CancelButton->click();
      EXPECT_TRUE(dialog.isVisible());
      // With valid entries the dialog lets itself be closed again, and Escape must then discard
      // the 16.
      form.XStep->setText("16");
      form.YStep->setText("16");
      QTest::keyClick(form.YStep, Qt::Key_Escape);
      EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(boxes, std::vector<std::string>{c.message});
  }
  // Still the value from the first dialog, so none of the cancelled entries got through.
  EXPECT_EQ(DesignGrid().GridXStep, 255);
}

TEST_P(FormEditorTest, TheGridIsDrawnOnTheBackgroundOnlyWithStepsAboveTwoWhileShown) {
  // Gathers the editors in the corner, so that none of them covers the pixels examined near 800,
  // 600.
  for (QWidget* editor : editors_) editor->move(0, 0);
  struct TCase {
    int step;
    bool show;
    int marker;
    bool dot;
  } cases[] = {{8, true, 0, true}, {2, true, 0, false}, {8, false, 0, false}, {8, true, 2, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.step * 10 + c.show);
    DesignGrid().GridXStep = DesignGrid().GridYStep = static_cast<std::uint8_t>(c.step);
    DesignGrid().ShowGrid = c.show;
    DesignGrid().GridMarker = static_cast<std::uint8_t>(c.marker);
    const QImage image = container_->grab().toImage();
    // 800 and 600 are multiples of 8 and of 2, so a dot would fall here with either step; where it
    // is absent, the step or ShowGrid is the reason.
    EXPECT_EQ(image.pixelColor(800, 600) == QColor(Qt::black), c.dot);
    // One pixel further is off the grid for both steps, so a background that is black all over
    // would not pass.
    EXPECT_NE(image.pixelColor(801, 601), QColor(Qt::black));
  }
}

TEST_P(FormEditorTest, CaptionCommandsAndTheContextMenu) {
  QWidget* first = editors_[0];
  QLabel* label = labels_[0];
  ASSERT_NE(label, nullptr);
  TColumnComponent* column = TFormEditor::ColumnOf(first);
  ASSERT_NE(column, nullptr);
  ASSERT_TRUE(column->CaptionVisible());
  // A known place for the editor, from which the caption positions below are worked out.
  first->setGeometry(300, 300, 100, 24);
  // A right click on an editor selects it and opens the menu; its "Caption Visible" is checked.
  QTest::mouseClick(first, Qt::RightButton, {}, {3, 3});
  QMenu* menu = editor_->ContextMenu();
  ASSERT_TRUE(menu->isVisible());
  QAction* caption = nullptr;
  for (QAction* top : menu->actions())
    if (top->menu() && top->text() == "Caption Control") caption = top->menu()->actions().front();
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->isChecked());
  menu->hide();
  notebook_.placed.clear();
  // The action is triggered after the menu is hidden, which runs the same command without a click
  // on the menu.
  caption->trigger();
  EXPECT_FALSE(column->CaptionVisible());
  EXPECT_FALSE(label->isVisible());
  // Hiding the caption reports one placement, that of the editor with caption_visible false; no
  // separate one follows for the label.
  ASSERT_EQ(notebook_.placed.size(), 1u);
  EXPECT_FALSE(notebook_.placed.front().caption_visible);
  editor_->MenuItemClick(12289);
  EXPECT_TRUE(label->isVisible());
  editor_->MenuItemClick(12291);  // on top
  // The caption's bottom ends 4 pixels above the editor: a label 16 high would go to y = 280.
  EXPECT_EQ(label->pos(), QPoint(300, 300 - label->height() - 4));
  editor_->MenuItemClick(12290);  // to the left
  // The caption ends 3 pixels left of the editor and sits 3 below its top, hence 303.
  EXPECT_EQ(label->pos(), QPoint(300 - label->width() - 3, 303));
  // The saves go to the notebook; on the background the menu's selection items are disabled.
  editor_->MenuItemClick(13313);
  editor_->MenuItemClick(13314);
  EXPECT_EQ(notebook_.top_section_saves, 1);
  EXPECT_EQ(notebook_.column_width_saves, 1);
  QTest::mouseClick(container_, Qt::RightButton, {}, {850, 650});
  // A right click on empty background clears the selection before the menu opens, which is why the
  // items below are disabled.
  EXPECT_TRUE(editor_->Selection().empty());
  for (QAction* top : menu->actions()) {
    if (top->text() == "Align To Grid" || top->text() == "Size Controls") {
      EXPECT_FALSE(top->isEnabled());
    }
  }
  menu->hide();
}

TEST_P(FormEditorTest, DetachingHandsTheContainerBackAndDropsTheNotebook) {
  Click(editors_[0], {3, 3});
  EXPECT_EQ(notebook_.references, 1);
  AttachFormEditor(nullptr, nullptr);
  EXPECT_FALSE(IsFormEditorActive());
  // Detaching must give back the reference taken when the notebook was attached.
  EXPECT_EQ(notebook_.references, 0);
  // The mouse reaches the editors again: nothing is selected or reported.
  const std::size_t reported = notebook_.selections.size();
  Click(editors_[0], {3, 3});
  EXPECT_EQ(notebook_.selections.size(), reported);
  EXPECT_FALSE(editor_->Handle(1)->isVisible());
}

// The whole suite runs once for each backend that ConfigBackends returns, and BackendName supplies
// the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Demo, FormEditorTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

}  // namespace
}  // namespace qv
