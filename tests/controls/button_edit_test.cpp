// Edits with a button, the cell button of their field editors, the owner-drawn combo box, drops
// on field editors and values on the clipboard: the edits and boxes in an active window driven
// by the mouse and keys, the cell button, drops and copies on editors of the grid fixture's
// columns.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QTest>

#include "config/gui/color_value.h"
#include "controls/beep.h"
#include "controls/clipboard_exchange.h"
#include "controls/drop_target.h"
#include "controls/edit_with_btn.h"
#include "controls/field_editors.h"
#include "controls/qv_combo_box.h"
#include "shell/clipboard_formats.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::FieldEditorFixture;

// A button edit whose drop-down records where it was asked to open.
class TTestEditWithBtn : public TEditWithBtn {
public:
  explicit TTestEditWithBtn(TQvConfiguration* configuration = nullptr) : TEditWithBtn(nullptr, configuration) {}
  void DropDown(const QPoint& point) override { drops.push_back(point); }
  std::vector<QPoint> drops;
};

// An active window holding one widget (the field editor standing in for the edit's parent).
class TWindow {
public:
  TWindow() {
    window.resize(300, 120);
    parent = new QWidget(&window);
    parent->setGeometry(20, 20, 200, 40);
  }
  void Show() {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  QWidget window;
  QWidget* parent;
};

// Widgets outside the grid fixture need the application.
class GuiTest : public ::testing::Test {
protected:
  void SetUp() override { testing_support::GuiApplication(); }
};
using EditWithBtnTest = GuiTest;
using QvComboBoxTest = GuiTest;
using DropTargetTest = GuiTest;

int SmallIcon() { return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize); }

// --- The button edit ----------------------------------------------------------------------------

// The button keeps 2 pixels below it; a top under 8 becomes 2, and then the button grows to
// leave 2 pixels below it.
TEST_F(EditWithBtnTest, TheButtonSitsAtTheBottomOfTheClientAreaByTheHeightRule) {
  const int side = SmallIcon();
  struct Case {
    int height, top, button_height;
  };
  const Case cases[] = {
      {side + 4, 2, side},       // top 2 exactly
      {side + 6, 2, side + 2},   // top 4 becomes 2: taller
      {side + 9, 2, side + 5},   // top 7 becomes 2
      {side + 10, 8, side},      // top 8 stays
      {side + 30, 28, side},     // far below the limit
      {side - 6, 2, side - 10},  // lower than the button: cut
  };
  TWindow host;
  auto* edit = new TTestEditWithBtn;
  edit->setParent(host.parent);
  host.Show();
  for (const Case& c : cases) {
    SCOPED_TRACE("client height " + std::to_string(c.height));
    edit->resize(120, c.height);
    const QRect button = edit->Button()->geometry();
    EXPECT_EQ(button.top(), c.top);
    EXPECT_EQ(button.height(), c.button_height);
    EXPECT_EQ(button.width(), side);
    EXPECT_EQ(button.left(), 120 - side - 2);
    EXPECT_EQ(edit->textMargins().right(), side + 1);
  }
}

TEST_F(EditWithBtnTest, AHiddenButtonGivesTheTextTheFullWidth) {
  TWindow host;
  auto* edit = new TTestEditWithBtn;
  edit->setParent(host.parent);
  edit->setGeometry(0, 0, 200, 40);
  host.Show();
  EXPECT_TRUE(edit->Button()->isVisible());
  edit->SetShowButton(false);
  EXPECT_FALSE(edit->Button()->isVisible());
  EXPECT_EQ(edit->textMargins().right(), 0);
  EXPECT_EQ(edit->ButtonSize(), QSize(0, 0));
  // A double click is then only the edit's.
  QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
  EXPECT_TRUE(edit->drops.empty());
  edit->SetShowButton(true);
  EXPECT_TRUE(edit->Button()->isVisible());
  EXPECT_EQ(edit->textMargins().right(), SmallIcon() + 1);
}

// A press on the button takes the focus for the edit and holds the mouse; only a release over
// the button drops down, at the point under the field editor flush with its left edge.
TEST_F(EditWithBtnTest, APressDropsDownOnlyWhenReleasedOverTheButton) {
  TWindow host;
  auto* edit = new TTestEditWithBtn;
  edit->setParent(host.parent);
  edit->setGeometry(0, 0, 200, 40);
  auto* other = new QLineEdit(&host.window);
  other->setGeometry(20, 80, 100, 20);
  host.Show();
  other->setFocus();
  ASSERT_TRUE(other->hasFocus());
  TComboBtn* button = edit->Button();
  const QPoint inside = button->rect().center();

  QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_TRUE(edit->hasFocus()) << "the press took the focus first";
  EXPECT_TRUE(edit->ButtonPressed);
  EXPECT_TRUE(button->isDown());
  QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(-30, -30));
  EXPECT_FALSE(edit->ButtonPressed);
  EXPECT_TRUE(edit->drops.empty()) << "released outside the button";

  QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, inside);
  QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, inside);
  ASSERT_EQ(edit->drops.size(), 1u);
  EXPECT_EQ(edit->drops[0], host.parent->mapToGlobal(QPoint(-1, host.parent->height())));

  // A double click in the text drops down as well.
  QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
  EXPECT_EQ(edit->drops.size(), 2u);

  // A disabled button drops nothing down.
  edit->setEnabled(false);
  edit->ButtonClick();
  EXPECT_EQ(edit->drops.size(), 2u);
}

TEST_F(EditWithBtnTest, ButtonFollowsStateDecidesWhetherReadOnlyDisablesEditAndButton) {
  struct Case {
    bool follows, read_only, edit_enabled, button_enabled;
  };
  const Case cases[] = {
      {true, true, false, false},
      {true, false, true, true},
      {false, true, true, true},
      {false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("follows ") + (c.follows ? "on" : "off") + ", read-only " + (c.read_only ? "on" : "off"));
    TTestEditWithBtn edit;
    edit.ButtonFollowsState = c.follows;
    edit.setReadOnly(c.read_only);
    EXPECT_EQ(edit.isEnabled(), c.edit_enabled);
    EXPECT_EQ(edit.Button()->isEnabled(), c.button_enabled);
    // Back to writable: enabled again.
    edit.setReadOnly(false);
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_TRUE(edit.Button()->isEnabled());
  }
}

// The button inside the edit keeps the arrow for a missing picture (the cell button raises,
// below); a found picture sizes the button.
TEST_F(EditWithBtnTest, AMissingPictureKeepsTheArrowAndAFoundOneSizesTheButton) {
  TTestEditWithBtn edit;
  const QSize arrow = edit.Button()->iconSize();
  edit.SetIcon("NOSUCHPICTURE");
  EXPECT_EQ(edit.Button()->iconSize(), arrow) << "the arrow stays";
  edit.SetIcon("DYNLOOK");
  EXPECT_EQ(edit.Button()->iconSize(), QSize(9, 9));
  EXPECT_EQ(edit.ButtonSize(), QSize(std::max(SmallIcon(), 13), std::max(SmallIcon(), 13)));
  EXPECT_EQ(ButtonPicture("NOSUCHPICTURE").isNull(), true);
}

// Every picture an editor of the program asks for by name is among the program's resources (the
// phone editors asked for one that was not, and each People notebook reported it).
TEST_F(EditWithBtnTest, EveryPictureTheEditorsNameIsAResource) {
  for (const char* name : {"CALCULATOR", "CALENDAR", "DYNLOOK", "IMAGE", "PCDOCS", "PHONE", "VDEDITMEMO", "WEBBROWSE"})
    EXPECT_FALSE(ButtonPicture(name).isNull()) << name;
}

TEST_F(EditWithBtnTest, ScaleToScreenConvertsQuarterPointsToPixels) {
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  EXPECT_EQ(TEditWithBtn::ScaleToScreen(18, 4), static_cast<int>(18.0 * 4 / 4 * dpi / 72));
  EXPECT_EQ(TEditWithBtn::ScaleToScreen(7, 3), static_cast<int>(7.0 * 4 / 3 * dpi / 72));
}

// --- The owner-drawn combo box -------------------------------------------------------------------

TEST_F(QvComboBoxTest, AnEmptyItemIsASeparatorLineOnlyWithSeparatorItems) {
  for (const bool separators : {true, false}) {
    SCOPED_TRACE(separators ? "separators" : "plain");
    TQvComboBox combo;
    combo.addItems({"first", "", "last"});
    combo.SeparatorItems = separators;
    QImage image(80, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setBrush(Qt::white);
      combo.DrawItem(painter, 1, image.rect(), false);
    }
    int drawn = 0;
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, 8) != QColor(Qt::white)) ++drawn;
    if (separators)
      EXPECT_GE(drawn, 70) << "a line across the item";
    else
      EXPECT_EQ(drawn, 0) << "a blank row";
  }
}

class QvComboBoxShownTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_support::GuiApplication();
    window = std::make_unique<QWidget>();
    window->resize(300, 200);
    combo = new TQvComboBox(window.get());
    combo->setGeometry(10, 10, 90, 24);
    other = new QLineEdit(window.get());
    other->setGeometry(10, 150, 90, 24);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    if (combo) combo->hidePopup();
  }
  std::unique_ptr<QWidget> window;
  TQvComboBox* combo = nullptr;
  QLineEdit* other = nullptr;
};

// Opening the list, moving with the arrow keys and Escape keeps the highlighted item; Enter
// does the same.
TEST_F(QvComboBoxShownTest, EscapeAndEnterInTheOpenListKeepTheHighlightedItem) {
  for (const Qt::Key close : {Qt::Key_Escape, Qt::Key_Return}) {
    SCOPED_TRACE(close == Qt::Key_Escape ? "Escape" : "Enter");
    combo->clear();
    combo->addItems({"alpha", "beta", "gamma"});
    combo->setCurrentIndex(0);
    combo->setFocus();
    combo->showPopup();
    ASSERT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->SavedItemIndex, 0);
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), close);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(combo->SavedItemIndex, -1);
  }
  // With KeepIndexOnCloseUp closing leaves the index alone.
  combo->setCurrentIndex(0);
  combo->KeepIndexOnCloseUp = true;
  combo->showPopup();
  QTest::keyClick(combo->view(), Qt::Key_Down);
  QTest::keyClick(combo->view(), Qt::Key_Escape);
  EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(QvComboBoxShownTest, ReadOnlyRefusesTypedCharactersWithABeep) {
  int beeps = 0;
  const auto previous = SetBeepHook([&beeps] { ++beeps; });
  combo->setEditable(true);
  combo->addItems({"alpha", "beta"});
  combo->setCurrentIndex(0);
  combo->ReadOnly = true;
  combo->setFocus();
  combo->lineEdit()->end(false);
  QTest::keyClicks(combo, "xy");
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(combo->currentText(), "alpha");
  QTest::keyClick(combo, Qt::Key_Backspace);
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(combo->lineEdit()->text(), "alph") << "Backspace still works";
  QTest::keyClick(combo, Qt::Key_Escape);
  EXPECT_EQ(beeps, 2);
  combo->ReadOnly = false;
  QTest::keyClicks(combo, "z");
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(combo->lineEdit()->text(), "alphz");
  SetBeepHook(previous);
}

// A selected item wider than the list shows its full text below it until the list closes.
TEST_F(QvComboBoxShownTest, AWideSelectedItemShowsItsTextInTheHintWindow) {
  const QString wide = "A much longer entry than the list is wide, shown whole in the hint";
  combo->addItems({"short", wide});
  combo->setCurrentIndex(0);
  combo->showPopup();
  ASSERT_TRUE(combo->DroppedDown());
  QTest::keyClick(combo->view(), Qt::Key_Down);
  ASSERT_TRUE(combo->HintWindow()->isVisible());
  EXPECT_EQ(combo->HintWindow()->text(), wide);
  QTest::keyClick(combo->view(), Qt::Key_Up);
  EXPECT_FALSE(combo->HintWindow()->isVisible()) << "the short item fits";
  QTest::keyClick(combo->view(), Qt::Key_Down);
  EXPECT_TRUE(combo->HintWindow()->isVisible());
  combo->hidePopup();
  EXPECT_FALSE(combo->HintWindow()->isVisible());
}

// --- Cell buttons and drops on field editors of the grid fixture ---------------------------------

class ButtonEditorTest : public testing_support::OnEveryBackend<FieldEditorFixture> {
protected:
  TColumnComponent& NewColumn() {
    components_.push_back(NewGridComponent());
    return AddColumn(*components_.back(), "matter_name", 1);
  }
  std::vector<std::unique_ptr<TGridComponent>> components_;
};
INSTANTIATE_TEST_SUITE_P(Demo, ButtonEditorTest, ::testing::ValuesIn(testing_support::ConfigBackends()),
                         testing_support::BackendName);

// The cell button is the square at the cell's right end, 16 pixels further left with an
// extra button; a press there and a release over it fire the button action with the context.
TEST_P(ButtonEditorTest, APressOnTheCellButtonSquareFiresTheActionWithTheClickContext) {
  TGridManager& grid = ShownGrid();
  for (const bool extra : {false, true}) {
    SCOPED_TRACE(extra ? "with an extra button" : "without");
    TColumnComponent& column = NewColumn();
    column.editMenuDisplayType_ = "Y";
    if (extra) column.SetEditExtraButtonCode(Hook("EditExtraButtonCode", "", &column));
    TQvEditWithBtn editor(&column, &Session());
    ASSERT_TRUE(editor.ShowCellButton);
    struct Call {
      int x, y;
      TRect rect;
      QWidget* window;
      std::string value;
    };
    std::vector<Call> calls;
    editor.OnCellButtonClick = [&calls](QObject* sender, int flags, int x, int y, const TRect& rect, QWidget* window,
                                        const std::string& value) {
      EXPECT_EQ(sender, nullptr);
      EXPECT_EQ(flags, 0);
      calls.push_back({x, y, rect, window, value});
    };
    const TRect cell{100, 40, 200, 60};
    const int right = extra ? 184 : 200;
    // Outside the square (just left of it) the press is the grid's.
    EXPECT_EQ(editor.ClickInCell(grid, cell, right - 21, 50, "stored", false), 0);
    EXPECT_EQ(editor.ClickButton(), nullptr);
    if (extra) {
      // The extra button's own room at the right end is no longer the cell button's.
      editor.ClickInCell(grid, cell, 199, 59, "stored", false);
      EXPECT_EQ(editor.ClickButton(), nullptr);
    }
    EXPECT_EQ(editor.ClickInCell(grid, cell, right - 10, 50, "stored", false), 0);
    TTempSpeedButton* button = editor.ClickButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(right - 20, 40, 20, 20));
    EXPECT_TRUE(button->isDown()) << "pressed under the mouse";
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x, right - 10);
    EXPECT_EQ(calls[0].y, 50);
    EXPECT_EQ(calls[0].rect, (TRect{100, 40, right - 22, 60}));
    EXPECT_EQ(calls[0].window, &grid);
    EXPECT_EQ(calls[0].value, "stored");
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Released away from the button: nothing fires, the mouse is free again.
    editor.ClickInCell(grid, cell, right - 10, 50, "stored", false);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(-40, 10));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // A double click opens the action at once, or answers 2 without one.
    EXPECT_EQ(editor.ClickInCell(grid, cell, 120, 50, "stored", true), 1);
    EXPECT_EQ(calls.size(), 2u);
    editor.OnCellButtonClick = nullptr;
    EXPECT_EQ(editor.ClickInCell(grid, cell, 120, 50, "stored", true), 2);
  }
}

TEST_P(ButtonEditorTest, TheCellButtonGlyphIsLoadedOrRaised) {
  TColumnComponent& column = NewColumn();
  column.editMenuDisplayType_ = "Y";
  TQvEditWithBtn editor(&column, &Session());
  try {
    editor.SetButtonIcon("NOSUCHPICTURE");
    FAIL() << "a missing cell glyph raises";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "A bitmap named NOSUCHPICTURE can not be found in the GridMan.Res file.");
  }
  editor.SetButtonIcon("DYNLOOK");
  ASSERT_NE(editor.CellButton(), nullptr);

  // The lower-case "y" is no cell button.
  TColumnComponent& other = NewColumn();
  other.editMenuDisplayType_ = "y";
  EXPECT_FALSE(TQvEditWithBtn(&other, &Session()).ShowCellButton);
}

// The picture shown by a button, comparable across image formats.
QImage PictureOf(const QToolButton& button) {
  return button.icon().pixmap(button.iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A missing picture of the edit's button or of a pressed cell button is a configuration error
// of the session: reported once, and the arrow shown instead.
TEST_P(ButtonEditorTest, AMissingButtonPictureIsReportedAndTheArrowShown) {
  TGridManager& grid = ShownGrid();
  const QImage arrow = ArrowPicture().toImage().convertToFormat(QImage::Format_ARGB32);
  const std::string edit_report =
      "TEditWithBtn.SetIcon: A bitmap named 'NOSUCHPICTURE' can not be found in the resource file.";
  TTestEditWithBtn edit(&Session());
  edit.SetIcon("NOSUCHPICTURE");
  EXPECT_EQ(errors_.Count(edit_report), 1);
  EXPECT_EQ(PictureOf(*edit.Button()), arrow);
  edit.SetIcon("NOSUCHPICTURE");
  EXPECT_EQ(errors_.Count(edit_report), 1) << "the same name again changes nothing";
  edit.SetIcon("DYNLOOK");
  edit.SetIcon("");
  EXPECT_EQ(errors_.shown.size(), 1u) << "a found picture and the arrow are no errors";

  TColumnComponent& column = NewColumn();
  TQvEditWithBtn editor(&column, &Session());
  // Without cell buttons the name is only kept; shown later, the pressed button reports it.
  editor.SetButtonIcon("NOSUCHPICTURE");
  editor.ShowCellButton = true;
  const TRect cell{100, 40, 200, 60};
  EXPECT_EQ(editor.ClickInCell(grid, cell, 190, 50, "stored", false), 0);
  EXPECT_EQ(errors_.Count("TQvEditWithBtn.ClickInCell: A bitmap named 'NOSUCHPICTURE' can not be found in the "
                          "resource file."),
            1);
  ASSERT_NE(editor.ClickButton(), nullptr);
  EXPECT_EQ(PictureOf(*editor.ClickButton()), arrow);
  int clicks = 0;
  editor.OnCellButtonClick = [&clicks](QObject*, int, int, int, const TRect&, QWidget*, const std::string&) {
    ++clicks;
  };
  QTest::mouseRelease(editor.ClickButton(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(clicks, 1) << "the button works with the arrow";
}

// A cell is composed off screen: the text, then OnPaintCell with the cell's texts and the
// image's rectangle, then the button square at the right end; the image lands on the cell.
TEST_P(ButtonEditorTest, ACellIsComposedFromItsTextThePaintCellEventAndTheButtonSquare) {
  const TFieldEditorMaker previous =
      RegisterFieldEditor("TQvEdit",
                          [](const TEditorChoice&, TColumnComponent& column,
                             TQvConfiguration* configuration) -> std::unique_ptr<TQvBaseControl> {
                            return std::make_unique<TQvEditWithBtn>(&column, configuration);
                          });
  TGridManager& grid = ShownGrid();
  int col = -1;
  for (int c = 0; c < grid.DisplayColumnListCount() && col < 0; ++c)
    if (grid.DisplayColumnEntry(c).DataIndex >= 0 && grid.DisplayColumnEntry(c).Column->IsVisible() &&
        !grid.GetCellText(c, 1).empty())
      col = c;
  ASSERT_GE(col, 0);
  auto* editor = dynamic_cast<TQvEditWithBtn*>(EditorAt(grid, col));
  ASSERT_NE(editor, nullptr);
  editor->ShowCellButton = true;
  editor->SetButtonIcon("DYNLOOK");
  const TRect cell = grid.CellRect(col + grid.IndicatorOffset, 1 + grid.TitleOffset);
  struct Call {
    TRect cell_rect, bitmap_rect;
    std::string display, stored;
  };
  std::vector<Call> calls;
  editor->OnPaintCell = [&](QPainter& canvas, TGridManager& painted, const TRect& cell_rect, const std::string& display,
                            const std::string& stored, const TRect& bitmap_rect) {
    EXPECT_EQ(&painted, &grid);
    if (cell_rect.Top == cell.Top) calls.push_back({cell_rect, bitmap_rect, display, stored});
    // Covers whatever was drawn before: the text.
    canvas.fillRect(bitmap_rect.ToQRect(), Qt::red);
  };
  const QColor red(Qt::red);
  const int mid = (cell.Top + cell.Bottom) / 2;
  const int side = cell.Bottom - cell.Top;
  for (const bool button : {true, false}) {
    SCOPED_TRACE(button ? "with the cell button" : "without");
    editor->ShowCellButton = button;
    calls.clear();
    const QImage shot = grid.viewport()->grab().toImage();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cell_rect, cell);
    EXPECT_EQ(calls[0].bitmap_rect, (TRect{0, 0, cell.Right - cell.Left, side}));
    EXPECT_EQ(calls[0].stored, grid.GetCellText(col, 1));
    EXPECT_EQ(calls[0].display, editor->GetDisplayValue(calls[0].stored));
    // The text left nothing above the event's paint; the button is painted over it.
    for (int x = cell.Left + 1; x < cell.Right - side; x += 3) ASSERT_EQ(shot.pixelColor(x, mid), red) << x;
    EXPECT_EQ(shot.pixelColor(cell.Right - side / 2, mid) == red, !button);
  }
  RegisterFieldEditor("TQvEdit", previous);
}

TEST_P(ButtonEditorTest, AltEnterRunsTheButtonActionWithTheValue) {
  TColumnComponent& column = NewColumn();
  TWindow host;
  auto* editor = new TQvEditWithBtn(&column, &Session());
  editor->setParent(host.parent);
  editor->setGeometry(0, 0, 200, 30);
  editor->CreateControl();
  editor->show();
  host.Show();
  editor->LoadText("typed value");
  int calls = 0;
  std::string value;
  editor->OnCellButtonClick = [&](QObject*, int, int x, int y, const TRect& rect, QWidget* window,
                                  const std::string& stored) {
    ++calls;
    value = stored;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(rect, (TRect{0, 0, 200, 30}));
    EXPECT_EQ(window, editor);
  };
  editor->InnerEdit()->setFocus();
  QTest::keyClick(editor->InnerEdit(), Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(value, "typed value");
  // Enter with more than Alt held is an ordinary key.
  QTest::keyClick(editor->InnerEdit(), Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(calls, 1);
  editor->OnCellButtonClick = nullptr;
  QTest::keyClick(editor->InnerEdit(), Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(editor->InnerEdit()->text(), "typed value") << "Enter never reaches the edit";
}

// A plain text editor whose drops are decided by the test.
class TDropEditor : public TQvEdit {
public:
  using TQvEdit::TQvEdit;
  int AcceptDrop(int kind, const QMimeData* data, int, QPoint, int) override {
    kinds.push_back(kind);
    if (kind == kDropDrop && raise_on_drop) throw Exception("refused drop");
    if (kind == kDropDrop && data) dropped = data->text().toStdString();
    return answer;
  }
  int answer = 1;
  bool raise_on_drop = false;
  std::vector<int> kinds;
  std::string dropped;
};

// Sends a drag event of `type` with `modifiers` to `control`; the drop action it answers.
Qt::DropAction SendDrag(QWidget* control, QEvent::Type type, Qt::KeyboardModifiers modifiers, QMimeData* data,
                        bool* accepted = nullptr) {
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  if (type == QEvent::DragLeave) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(control, &leave);
    return Qt::IgnoreAction;
  }
  if (type == QEvent::DragEnter) {
    QDragEnterEvent enter(QPoint(5, 5), offered, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(control, &enter);
    if (accepted) *accepted = enter.isAccepted();
    return enter.dropAction();
  }
  if (type == QEvent::DragMove) {
    QDragMoveEvent move(QPoint(6, 6), offered, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(control, &move);
    if (accepted) *accepted = move.isAccepted();
    return move.dropAction();
  }
  QDropEvent drop(QPointF(6, 6), offered, data, Qt::NoButton, modifiers);
  QApplication::sendEvent(control, &drop);
  if (accepted) *accepted = drop.isAccepted();
  return drop.dropAction();
}

TEST_P(ButtonEditorTest, DragsOverAnAcceptingEditorFollowTheKeysAndLightItUp) {
  TColumnComponent& column = NewColumn();
  TDropEditor editor(&column, &Session());
  editor.CreateControl();
  editor.SetColor(0x00FFFFFF);
  ASSERT_EQ(editor.EnableDrop(&editor), S_OK);
  ASSERT_EQ(editor.DropInterface()->Target()->State(), TPzDropTarget::kRegistered);
  QMimeData data;
  data.setText("dragged");
  struct Case {
    Qt::KeyboardModifiers keys;
    Qt::DropAction action;
  };
  const Case cases[] = {{Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction},
                        {Qt::ControlModifier, Qt::CopyAction},
                        {Qt::ShiftModifier, Qt::MoveAction},
                        {Qt::NoModifier, Qt::MoveAction}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    editor.kinds.clear();
    EXPECT_EQ(SendDrag(&editor, QEvent::DragEnter, c.keys, &data), c.action);
    EXPECT_EQ(editor.kinds, (std::vector<int>{kDropEnter, kDropOver}));
    EXPECT_EQ(editor.Color(), clLime);
    EXPECT_EQ(SendDrag(&editor, QEvent::DragMove, c.keys, &data), c.action);
    SendDrag(&editor, QEvent::DragLeave, c.keys, &data);
    EXPECT_EQ(editor.Color(), 0x00FFFFFF);
  }
  // A drop is a copy, whatever the keys, and gives the colour back.
  SendDrag(&editor, QEvent::DragEnter, Qt::NoModifier, &data);
  bool accepted = false;
  EXPECT_EQ(SendDrag(&editor, QEvent::Drop, Qt::NoModifier, &data, &accepted), Qt::CopyAction);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(editor.dropped, "dragged");
  EXPECT_EQ(editor.Color(), 0x00FFFFFF);

  // A raising acceptance fails the drop and still restores the colour.
  editor.raise_on_drop = true;
  SendDrag(&editor, QEvent::DragEnter, Qt::NoModifier, &data);
  int effect = DROPEFFECT_COPY;
  EXPECT_EQ(editor.DropInterface()->Drop(&data, 0, QPoint(), effect), E_FAIL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(editor.Color(), 0x00FFFFFF);
  SendDrag(&editor, QEvent::DragEnter, Qt::NoModifier, &data);
  EXPECT_EQ(SendDrag(&editor, QEvent::Drop, Qt::NoModifier, &data, &accepted), Qt::IgnoreAction);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(editor.Color(), 0x00FFFFFF);

  // A disabled target refuses without asking the editor.
  editor.raise_on_drop = false;
  editor.DropInterface()->Target()->Enabled = false;
  editor.kinds.clear();
  EXPECT_EQ(SendDrag(&editor, QEvent::DragEnter, Qt::ControlModifier, &data), Qt::IgnoreAction);
  EXPECT_TRUE(editor.kinds.empty());
  EXPECT_EQ(editor.Color(), 0x00FFFFFF);
}

TEST_P(ButtonEditorTest, AnEditorThatAcceptsNothingStaysUncolouredAndRefusesTheDrop) {
  TColumnComponent& column = NewColumn();
  TQvEdit editor(&column, &Session());
  editor.CreateControl();
  editor.SetColor(0x00C0C0C0);
  ASSERT_EQ(editor.EnableDrop(editor.InnerEdit()), S_OK);
  QMimeData data;
  data.setText("dragged");
  EXPECT_EQ(SendDrag(editor.InnerEdit(), QEvent::DragEnter, Qt::ControlModifier, &data), Qt::IgnoreAction);
  EXPECT_EQ(editor.Color(), 0x00C0C0C0);
  bool accepted = true;
  SendDrag(editor.InnerEdit(), QEvent::DragMove, Qt::NoModifier, &data, &accepted);
  EXPECT_FALSE(accepted);
  SendDrag(editor.InnerEdit(), QEvent::Drop, Qt::NoModifier, &data, &accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(editor.Color(), 0x00C0C0C0);
}

// --- Registration and the drag source ------------------------------------------------------------

TEST_F(DropTargetTest, RegistrationAnswersItsFailuresAndLeavesTheControlAsItWas) {
  QWidget control;
  TPzDropAppInterface first, second;
  EXPECT_EQ(first.RegisterTarget(nullptr, true), E_UNEXPECTED);
  EXPECT_EQ(first.RegisterTarget(&control, false), S_OK);
  EXPECT_EQ(first.Target()->State(), TPzDropTarget::kCreated);
  EXPECT_FALSE(control.acceptDrops());
  EXPECT_EQ(first.Target()->Register(), S_OK);
  EXPECT_EQ(first.Target()->State(), TPzDropTarget::kRegistered);
  EXPECT_TRUE(control.acceptDrops());
  EXPECT_EQ(second.RegisterTarget(&control, true), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(first.Target()->Lock(), S_OK);
  EXPECT_EQ(first.Target()->State(), TPzDropTarget::kLocked);
  EXPECT_FALSE(control.acceptDrops());
  EXPECT_EQ(second.RegisterTarget(&control, true), S_OK) << "the control is free again";
  second.UnregisterTarget();
  EXPECT_EQ(second.Target(), nullptr);
  EXPECT_FALSE(control.acceptDrops());
}

TEST_F(DropTargetTest, TheDragSourceCancelsOnEscapeDropsOnReleaseAndOffersTheDefaultText) {
  TPzDragAppInterface callbacks;
  TPzDropSource source(&callbacks);
  struct Case {
    bool escape;
    int keys;
    HRESULT answer;
  };
  const Case cases[] = {{true, MK_LBUTTON, DRAGDROP_S_CANCEL},
                        {true, 0, DRAGDROP_S_CANCEL},
                        {false, 0, DRAGDROP_S_DROP},
                        {false, MK_CONTROL, DRAGDROP_S_DROP},
                        {false, MK_LBUTTON | MK_SHIFT, S_OK}};
  for (const Case& c : cases) EXPECT_EQ(source.QueryContinueDrag(c.escape, c.keys), c.answer);
  EXPECT_EQ(source.GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  TPzDropSource orphan(nullptr);
  EXPECT_EQ(orphan.QueryContinueDrag(true, 0), S_OK);

  FORMATETC format;
  ASSERT_EQ(callbacks.GetFormatCount(), 1);
  ASSERT_EQ(callbacks.GetFormatEtc(0, format), S_OK);
  STGMEDIUM medium;
  ASSERT_EQ(callbacks.GetData(format, medium), S_OK);
  ASSERT_TRUE(medium.hGlobal);
  EXPECT_EQ(
      QByteArray(reinterpret_cast<const char*>(medium.hGlobal->data()), static_cast<qsizetype>(medium.hGlobal->size())),
      QByteArray("Default demo string", 20))
      << "with its terminating zero";
  format.tymed = 4;
  EXPECT_EQ(callbacks.GetData(format, medium), DV_E_FORMATETC);
  EXPECT_EQ(callbacks.MakeDragData()->text(), "Default demo string");
}

// --- Values on the clipboard ---------------------------------------------------------------------

using ClipboardExchangeTest = GuiTest;

TEST_F(ClipboardExchangeTest, FormatNamesComeFromTheStandardListAndTheFormatTable) {
  struct Case {
    int format;
    const char* name;
  };
  const Case cases[] = {{1, "CF_TEXT"},
                        {13, "CF_UNICODETEXT"},
                        {17, "CF_MAX"},
                        {18, "??? 18"},
                        {0, "??? 0"},
                        {-1, "??? -1"},
                        {0xBFFF, "??? 49151"},
                        {0xC000, "Embedded Object"},
                        {0xC001, "Link Source"},
                        {0xC002, "Qv Grid"},
                        {0xC003, "Qv Grid Ref"},
                        {0xC004, "CSV"},
                        {0xC005, "??? 49157"}};
  for (const Case& c : cases) EXPECT_EQ(ClipboardFormatName(c.format), c.name) << c.format;
  EXPECT_EQ(ClipboardFormatNumber("qv grid"), 0xC002);
  EXPECT_EQ(ClipboardFormatNumber("No Such Format"), 0);
}

// Ctrl with C, X, F9 or keypad 3, and a copy without Ctrl, put both forms; Ctrl with any other
// key only the stored text, as plain text. Inside the program the stored value comes back.
TEST_F(ClipboardExchangeTest, TheKeyThatAskedForTheCopyDecidesWhichFormsGoOn) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString grid_format = QString::fromStdString(ClipboardFormatMimeType("Qv Grid"));
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool both;
  };
  const Case cases[] = {
      {Qt::Key_C, Qt::ControlModifier, true},
      {Qt::Key_X, Qt::ControlModifier, true},
      {Qt::Key_F9, Qt::ControlModifier, true},
      {Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, true},
      {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, true},
      {Qt::Key_Delete, Qt::ShiftModifier, true},
      {0, Qt::NoModifier, true},
      {Qt::Key_3, Qt::ControlModifier, false},
      {Qt::Key_Insert, Qt::ControlModifier, false},
      {0, Qt::ControlModifier, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key) + ", modifiers " + std::to_string(c.modifiers.toInt()));
    clipboard->setText("left over");
    PutClipboardGridText("K-42", "Smith & Co", c.key, c.modifiers);
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->hasFormat(grid_format), c.both);
    if (c.both) {
      EXPECT_EQ(data->data(grid_format), QByteArray("K-42", 5)) << "with its terminating zero";
      EXPECT_EQ(data->text(), "Smith & Co");
    } else {
      EXPECT_EQ(data->text(), "K-42");
    }
    EXPECT_EQ(GetClipboardGridText(), "K-42");
  }
}

// The private format comes first and its text ends at the first zero byte, as plain text does.
TEST_F(ClipboardExchangeTest, PastedTextIsCutAtItsFirstZeroAndEmptyWithoutText) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString grid_format = QString::fromStdString(ClipboardFormatMimeType("Qv Grid"));
  struct Case {
    const char* name;
    QByteArray grid;  // null: no such format
    QString text;     // null: no plain text
    std::string pasted;
  };
  const Case cases[] = {
      {"grid text with a tail", QByteArray("K-1\0tail", 8), "shown", "K-1"},
      {"grid text without its zero", QByteArray("K-2"), QString(), "K-2"},
      {"empty grid text before plain text", QByteArray(""), "shown", ""},
      {"plain text with a zero", QByteArray(), QString::fromUtf8("plain\0tail", 10), "plain"},
      {"nothing of either", QByteArray(), QString(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = std::make_unique<QMimeData>();
    if (!c.grid.isNull()) data->setData(grid_format, c.grid);
    if (!c.text.isNull()) data->setText(c.text);
    if (c.grid.isNull() && c.text.isNull()) data->setData("image/png", QByteArray("\x89PNG", 4));
    clipboard->setMimeData(data.release());
    EXPECT_EQ(GetClipboardGridText(), c.pasted);
  }
  clipboard->clear();
  EXPECT_EQ(GetClipboardGridText(), "");
}

// A field that copies and pastes through the clipboard exchange, as the lookup editors do: its
// value is a key, shown by a name.
class TKeyedEditor : public TQvEdit {
public:
  using TQvEdit::TQvEdit;
  void InternalOnKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override {
    if (shift.testFlag(Qt::ControlModifier) && (key == Qt::Key_C || key == Qt::Key_Insert)) {
      const std::string value = GetDataValue();
      PutClipboardGridText(value, value == "K-42" ? "Smith & Co" : value, key, shift);
      key = 0;
    } else if (shift.testFlag(Qt::ControlModifier) && key == Qt::Key_V) {
      LoadValue(Variant(GetClipboardGridText()));
      key = 0;
    } else {
      TQvEdit::InternalOnKeyDown(sender, key, shift);
    }
  }
};

// Ctrl+C in one field and Ctrl+V in another gives it the stored value; a plain text edit (as
// another program) pastes the name the user saw. Ctrl+Insert copies the stored value only.
TEST_P(ButtonEditorTest, CtrlCCopiesTheStoredValueForFieldsAndTheDisplayTextForOthers) {
  TColumnComponent& column = NewColumn();
  TWindow host;
  auto* source = new TKeyedEditor(&column, &Session());
  auto* target = new TKeyedEditor(&column, &Session());
  auto* plain = new QLineEdit(&host.window);
  int top = 0;
  for (TKeyedEditor* editor : {source, target}) {
    editor->setParent(&host.window);
    editor->setGeometry(10, top += 30, 200, 24);
    editor->CreateControl();
    editor->show();
  }
  plain->setGeometry(10, 90, 200, 24);
  host.Show();
  source->LoadText("K-42");

  source->InnerEdit()->setFocus();
  QTest::keyClick(source->InnerEdit(), Qt::Key_C, Qt::ControlModifier);
  target->InnerEdit()->setFocus();
  ASSERT_TRUE(target->InnerEdit()->hasFocus());
  QTest::keyClick(target->InnerEdit(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(target->GetDataValue(), "K-42");
  plain->setFocus();
  QTest::keyClick(plain, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(plain->text(), "Smith & Co");

  source->InnerEdit()->setFocus();
  QTest::keyClick(source->InnerEdit(), Qt::Key_Insert, Qt::ControlModifier);
  plain->clear();
  plain->setFocus();
  QTest::keyClick(plain, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(plain->text(), "K-42");
}

}  // namespace
}  // namespace qv
