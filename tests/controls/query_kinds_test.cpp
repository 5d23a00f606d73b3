// Query mode of the field editors (criteria by kind and field type, the query text box, the
// query strip), and the check-mark, radio, permissions, spin and order editors.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <algorithm>

#include "config/gui/color_value.h"
#include "controls/field_editors.h"
#include "controls/qv_check.h"
#include "controls/qv_order.h"
#include "controls/qv_perms.h"
#include "controls/qv_radio.h"
#include "controls/qv_spin.h"
#include "database/query_language/qbf.h"
#include "foundation/modal_message.h"
#include "grids/base/btm_ctrl.h"
#include "platform/reflect/reflected_strings.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "tests/controls/field_editor_fixture.h"

namespace qv {
namespace {

using testing_support::EditorHostFixture;
using testing_support::OnEveryBackend;

class QueryKindsTest : public OnEveryBackend<EditorHostFixture> {
protected:
  // Puts an operand into a text editor as typed.
  static void Type(TQvBaseControl& editor, const std::string& text) {
    ASSERT_TRUE(editor.InnerEdit());
    editor.InnerEdit()->setText(QString::fromStdString(text));
  }

  // The shown Matters grid with the column of `source` edited by `edit_control` (and `format`
  // when given); `col` is its display column.
  TGridManager& GridWith(const std::string& source, const std::string& edit_control, int& col,
                         const std::string& format = {}, TReflectedStringList* edit_map = nullptr) {
    TGridManager& grid = ShownGrid(true, [&](TGridComponent& component) {
      TColumnComponent* column = ColumnOf(component, source);
      ASSERT_NE(column, nullptr) << source;
      column->editControl_ = edit_control;
      column->SetVisible(true);
      if (!format.empty()) column->SetFormat(format);
      if (edit_map) column->SetEditMapColumns(edit_map);
    });
    col = grid.GetColumnIndex(source);
    return grid;
  }
  // The shown Matters grid with its integer permissions column as an order column, the records
  // numbered 1, 2, 3, ... in their order.
  TGridManager& OrderGrid(int& col) {
    TGridManager& grid = GridWith("permissions", "order", col);
    for (int record = 0; record < grid.GetRecordCount(); ++record) grid.SetAsInteger(col, record, record + 1);
    return grid;
  }
  static std::vector<int> Numbers(TGridManager& grid, int col) {
    std::vector<int> numbers;
    for (int record = 0; record < grid.GetRecordCount(); ++record) numbers.push_back(grid.GetAsInteger(col, record));
    return numbers;
  }
  static std::vector<int> Sequence(int count) {
    std::vector<int> numbers;
    for (int n = 1; n <= count; ++n) numbers.push_back(n);
    return numbers;
  }
  // Types `text` into cell `col` of `record` (-1: the current row) as a person does: the first
  // character into the grid, which opens the editor, the rest into the control that then has
  // the focus; answers that control.
  static QWidget* TypeInto(TGridManager& grid, int col, int record, const std::string& text) {
    grid.SelectColumn(col + grid.IndicatorOffset);
    if (record >= 0) grid.SetCurrentRecord(record);
    const QString typed = QString::fromStdString(text);
    QTest::keyClicks(&grid, typed.left(1));
    QWidget* focused = QApplication::focusWidget();
    if (focused && typed.size() > 1) QTest::keyClicks(focused, typed.mid(1));
    return focused;
  }
};

// A check-mark editor that records the texts it draws as text (a cell drawn as an image
// records nothing).
class TTextRecordingCheck : public TQvCheck {
public:
  TTextRecordingCheck(TColumnComponent* column, TQvConfiguration* configuration, std::vector<std::string>& texts)
      : TQvCheck(column, configuration), texts_(texts) {}
  void DrawCellText(QPainter& canvas, const TRect& rect, int dx, int dy, const std::string& text,
                    int alignment_flags) override {
    texts_.push_back(text);
    TQvCheck::DrawCellText(canvas, rect, dx, dy, text, alignment_flags);
  }

private:
  std::vector<std::string>& texts_;
};

// Makes the check-mark columns' editors recording ones while it lives.
class TRecordingCheckScope {
public:
  TRecordingCheckScope() {
    previous_ = RegisterFieldEditor(
        "TQvCheck", [this](const TEditorChoice&, TColumnComponent& column, TQvConfiguration* configuration) {
          return std::make_unique<TTextRecordingCheck>(&column, configuration, texts);
        });
  }
  ~TRecordingCheckScope() { RegisterFieldEditor("TQvCheck", previous_); }
  TRecordingCheckScope(const TRecordingCheckScope&) = delete;
  TRecordingCheckScope& operator=(const TRecordingCheckScope&) = delete;
  std::vector<std::string> texts;

private:
  TFieldEditorMaker previous_;
};

// A window that counts the presses it receives.
class TPressCounter : public QWidget {
public:
  explicit TPressCounter(QWidget* parent) : QWidget(parent) {}
  int presses = 0;

protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};
INSTANTIATE_TEST_SUITE_P(Demo, QueryKindsTest, ::testing::ValuesIn({testing_support::ConfigBackends().front()}),
                         testing_support::BackendName);

// "Not equal to" quotes the operand of text fields (doubling quotes inside) and marks others
// with "!"; loading the criterion back gives the operand again.
TEST_P(QueryKindsTest, NotEqualCriteriaByFieldTypeAndBack) {
  struct Case {
    int type;
    const char* typed;
    const char* criterion;
  };
  const Case cases[] = {
      {kFieldString, "Draft", "!'Draft'"},
      {kFieldMemo, " Draft ", "!'Draft'"},
      {kFieldFixedChar, "O'Brien", "!'O''Brien'"},
      {kFieldOraClob, "it''s", "!'it''''s'"},
      {3, "5", "!5"},
      {3, "", ""},
      {kFieldOraBlob, "7", "!7"},
      {kFieldWideString, "x", "!x"},
  };
  TQvEdit& editor = NewEditor<TQvEdit>(NewColumn());
  editor.SetValidate(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.typed);
    editor.SetDataType(c.type);
    editor.SetQueryValue(kQueryNotEqual, "");
    Type(editor, c.typed);
    EXPECT_EQ(editor.GetQueryText(kQueryNotEqual), c.criterion);
    EXPECT_EQ(editor.QueryText(), c.criterion);
    editor.SetQueryValue(kQueryNotEqual, c.criterion);
    EXPECT_EQ(editor.InnerEdit()->text().toStdString(), Trim(c.typed));
  }
}

// The criterion of a name with a quote reads back in the query-by-form language as "not equal
// to" that very name.
TEST_P(QueryKindsTest, NotEqualCriterionWithAQuoteParsesAsTheName) {
  TQvEdit& editor = NewEditor<TQvEdit>(NewColumn());
  editor.SetValidate(false);
  editor.SetDataType(kFieldString);
  editor.SetQueryValue(kQueryNotEqual, "");
  Type(editor, "O'Brien");
  TQueryByFormObject qbf;
  qbf.ColumnType = ftString;
  ASSERT_NO_THROW(qbf.Parse(editor.GetQueryText(kQueryNotEqual)));
  ASSERT_TRUE(qbf.Root);
  EXPECT_EQ(qbf.Root->Op, QBF_NOT_EQUAL);
  ASSERT_FALSE(qbf.Root->Children.empty());
  ASSERT_TRUE(qbf.Root->Children[0]);
  EXPECT_EQ(qbf.Root->Children[0]->Value.ToString(), "O'Brien");
}

// The kinds chosen on the query button: NULL and !NULL in a disabled text box, back to
// "Equal to" with an empty value, and "Remove from query" empties and returns to "Equal to".
TEST_P(QueryKindsTest, KindsOnTheQueryButtonSwitchTheControls) {
  TColumnComponent& column = NewColumn();
  TQvEdit& editor = NewEditor<TQvEdit>(column);
  editor.SetDataType(kFieldString);
  editor.SetValidate(false);
  ASSERT_TRUE(editor.QueryButton());
  Type(editor, "Draft");
  for (const auto& [kind, text] : {std::pair{kQueryNoValue, "NULL"}, std::pair{kQueryAnyValue, "!NULL"}}) {
    editor.QueryButton()->SetState(kind);
    ASSERT_TRUE(editor.QueryTextBox());
    EXPECT_TRUE(editor.QueryTextBox()->isVisible());
    EXPECT_FALSE(editor.QueryTextBox()->isEnabled());
    EXPECT_EQ(editor.QueryTextBox()->text().toStdString(), text);
    EXPECT_FALSE(editor.InnerControl()->isVisible());
    EXPECT_EQ(editor.GetQueryMode(), kind);
    EXPECT_EQ(editor.QueryText(), text);
    EXPECT_TRUE(editor.QueryModified());
  }
  editor.QueryButton()->SetState(kQueryEqual);
  EXPECT_TRUE(editor.InnerControl()->isVisible());
  EXPECT_FALSE(editor.QueryTextBox()->isVisible());
  EXPECT_EQ(editor.InnerEdit()->text(), "");
  EXPECT_EQ(editor.QueryText(), "");

  // Custom: the text box is editable and hands on its text.
  editor.QueryButton()->SetState(kQueryCustom);
  EXPECT_TRUE(editor.QueryTextBox()->isEnabled());
  editor.QueryTextBox()->setText(" > 'M' ");
  EXPECT_EQ(editor.GetQueryText(kQueryCustom), "> 'M'");

  // Every control of the editor knows its column.
  for (QObject* control :
       std::initializer_list<QObject*>{&editor, editor.InnerControl(), editor.QueryButton(), editor.QueryTextBox()})
    EXPECT_EQ(ColumnTagOf(control), &column) << control->metaObject()->className();
  EXPECT_EQ(ColumnTagOf(host_.get()), nullptr);

  editor.QueryButton()->SetState(kQueryEqual);
  Type(editor, "Open");
  editor.QueryButton()->SetState(kQueryRemove);
  EXPECT_EQ(editor.QueryButton()->State(), kQueryEqual);
  EXPECT_EQ(editor.GetQueryMode(), kQueryEqual);
  EXPECT_EQ(editor.InnerEdit()->text(), "");
  EXPECT_TRUE(editor.GetModified());

  // Back in data mode the button and the text box are gone.
  editor.SetValidate(true);
  EXPECT_FALSE(editor.QueryButton()->isVisible());
  EXPECT_TRUE(editor.InnerControl()->isVisible());
}

// Check mark: stored texts by Format; a word that is neither is reported in data mode only.
TEST_P(QueryKindsTest, CheckMarkValuesByFormat) {
  struct Case {
    const char* format;
    const char* load;
    int state;
    const char* reads;
  };
  const Case cases[] = {
      {"", "y", 1, "Y"},           {"", "N", 0, "N"},         {"", "", -1, ""},   {"", " ", -1, ""},
      {"Yes;No", "yes", 1, "Yes"}, {"Yes;No", "NO", 0, "No"}, {"X", "x", 1, "X"}, {"X", "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.load);
    TColumnComponent& column = NewColumn();
    column.SetFormat(c.format);
    TQvCheck& editor = NewEditor<TQvCheck>(column);
    editor.LoadValue(Variant(std::string(c.load)));
    EXPECT_EQ(editor.CheckBox()->State(), c.state);
    EXPECT_EQ(editor.GetDataValue(), c.reads);
    EXPECT_FALSE(editor.GetModified());
  }
  TColumnComponent& single = NewColumn();
  single.SetFormat("X");
  TQvCheck& x = NewEditor<TQvCheck>(single);
  x.SetValidate(false);
  EXPECT_FALSE(x.CheckBox()->AllowGrayed());
  TQvCheck& yes_no = NewEditor<TQvCheck>(NewColumn());
  yes_no.SetValidate(false);
  EXPECT_TRUE(yes_no.CheckBox()->AllowGrayed());
  yes_no.SetValidate(true);
  EXPECT_FALSE(yes_no.CheckBox()->AllowGrayed());

  const std::string report = "TQvCheck.SetDataValue: The Datavalue 'Maybe' is not valid for either Yes or No or Null.";
  yes_no.LoadValue(Variant(std::string("Maybe")));
  EXPECT_EQ(yes_no.CheckBox()->State(), -1);
  EXPECT_EQ(errors_.Count(report), 1);
  yes_no.SetValidate(false);
  yes_no.LoadValue(Variant(std::string("Maybe")));
  EXPECT_EQ(errors_.Count(report), 1);
}

// Radio: items from EditMapColumns, values matched in any case, unknown values shown as such;
// a column without the list is reported once.
TEST_P(QueryKindsTest, RadioItemsFromEditMapColumns) {
  TColumnComponent& column = NewColumn();
  auto* map = new TReflectedStringList();
  map->Add("A=Active");
  map->Add("I=Inactive");
  map->Add("no pair here");
  column.SetEditMapColumns(map);
  TQvRadio& editor = NewEditor<TQvRadio>(column);
  ASSERT_TRUE(editor.RadioGroup());
  ASSERT_EQ(editor.RadioGroup()->Items().Count(), 2);
  EXPECT_EQ(editor.RadioGroup()->Items().Strings(0), "Active");
  EXPECT_EQ(editor.RadioGroup()->Items().Strings(1), "Inactive");
  editor.LoadValue(Variant(std::string("a")));
  EXPECT_EQ(editor.RadioGroup()->ItemIndex(), 0);
  EXPECT_EQ(editor.GetDataValue(), "A");
  EXPECT_EQ(editor.GetDisplayValue("I"), "Inactive");
  EXPECT_EQ(editor.GetDisplayValue("X"), "X");
  editor.LoadValue(Variant(std::string("X")));
  EXPECT_EQ(editor.RadioGroup()->ItemIndex(), -1);
  EXPECT_EQ(editor.GetDataValue(), "");

  TQvRadio& bare = NewEditor<TQvRadio>(NewColumn());
  EXPECT_EQ(bare.GetDisplayValue("A"), "");
  bare.LoadValue(Variant(std::string("A")));
  EXPECT_EQ(errors_.CountPrefix("EditMapColumns was not specified on "), 1);
}

// Permissions: the mask as decimal digits, empty for the no-value look.
TEST_P(QueryKindsTest, PermissionsMaskAsDecimalDigits) {
  TQvPerms& editor = NewEditor<TQvPerms>(NewColumn());
  editor.LoadValue(Variant(std::string("493")));
  TPermissions* boxes = editor.PermissionBoxes();
  ASSERT_TRUE(boxes);
  EXPECT_EQ(boxes->Mask(), 0755);
  EXPECT_FALSE(boxes->Indeterminate());
  for (int bit = 0; bit < 3; ++bit) EXPECT_TRUE(boxes->HasPermission(0, bit));
  EXPECT_TRUE(boxes->HasPermission(1, 2));
  EXPECT_FALSE(boxes->HasPermission(1, 1));
  EXPECT_TRUE(boxes->HasPermission(1, 0));
  EXPECT_EQ(editor.GetDataValue(), "493");
  editor.LoadValue(Variant(std::string()));
  EXPECT_TRUE(boxes->Indeterminate());
  EXPECT_EQ(editor.GetDataValue(), "");
}

// Spin limits from ValidationRule.
TEST_P(QueryKindsTest, SpinLimits) {
  struct Case {
    const char* rule;
    int min;
    int max;
  };
  const Case cases[] = {{"10", 0, 10}, {"-5", -5, 0}, {"20|5", 5, 20}, {"5|5", 5, 5},
                        {"", 0, 0},    {"0", 0, 0},   {" +7 ", 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    TVdSpinEdit spin;
    spin.SetLimit(c.rule);
    EXPECT_EQ(spin.MinValue, c.min);
    EXPECT_EQ(spin.MaxValue, c.max);
  }
  TVdSpinEdit spin;
  EXPECT_THROW(spin.SetLimit("1;5"), Exception);
  try {
    spin.SetLimit("a");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "ERROR: The format for the numeric limit is not valid.");
  }
  EXPECT_THROW(spin.SetLimit("|5"), EConvertError);
  spin.SetLimit("5|5");
  spin.setText("9");
  EXPECT_EQ(spin.CheckValue(spin.Value()), 5);
  spin.setText("abc");
  EXPECT_EQ(spin.Value(), 5);
}

// A spin field typed into as a person does: 15 under 0..10 shows 10 after leaving; a read-only
// spin beeps on Up; query mode swaps in a plain edit at the same place, keeping the focus.
TEST_P(QueryKindsTest, SpinFieldTypedLimitedAndSwappedForQueryMode) {
  TColumnComponent& column = NewColumn();
  column.validationRule_ = "10";
  TQvSpin& editor = NewEditor<TQvSpin>(column);
  TVdSpinEdit* spin = editor.SpinEdit();
  ASSERT_TRUE(spin);
  ASSERT_EQ(editor.InnerControl(), spin);
  editor.LoadValue(Variant(std::string()));
  EXPECT_EQ(spin->text(), "0");
  spin->setFocus();
  QTest::keyClicks(spin, "15x");
  EXPECT_EQ(spin->text(), "15");
  EXPECT_EQ(spin->Beeps(), 1);
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(spin->text(), "10");
  spin->setText("15");
  spin->clearFocus();
  EXPECT_EQ(spin->text(), "10");
  EXPECT_EQ(editor.GetDataValue(), "10");

  spin->setReadOnly(true);
  spin->setFocus();
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(spin->Beeps(), 2);
  EXPECT_EQ(spin->text(), "10");
  spin->setReadOnly(false);

  const QRect bounds = spin->geometry();
  ASSERT_TRUE(spin->hasFocus());
  editor.SetValidate(false);
  ASSERT_EQ(editor.InnerControl(), editor.QueryEdit());
  EXPECT_TRUE(editor.QueryEdit()->hasFocus());
  // Same place; the query strip now shows at its left, as the field has the focus.
  const QRect swapped = editor.QueryEdit()->geometry();
  EXPECT_EQ(swapped.top(), bounds.top());
  EXPECT_EQ(swapped.bottom(), bounds.bottom());
  EXPECT_EQ(swapped.right(), bounds.right());
  EXPECT_EQ(swapped.left(), bounds.left() + 12);
  EXPECT_FALSE(spin->isVisible());
  QTest::keyClicks(editor.QueryEdit(), ">3");
  EXPECT_EQ(editor.QueryText(), ">3");
  editor.SetValidate(true);
  EXPECT_EQ(editor.InnerControl(), spin);
  EXPECT_TRUE(spin->hasFocus());
}

// Fields in query state with their query strips, and criterion cells drawn by kind: NULL is
// text in a check-mark column, a not-equal criterion shows its operand.
TEST_P(QueryKindsTest, QueryStripsAndCriterionCells) {
  TQvEdit& text = NewEditor<TQvEdit>(NewColumn());
  text.SetDataType(kFieldString);
  TQvCheck& check = NewEditor<TQvCheck>(NewColumn());
  for (TQvBaseControl* editor : {static_cast<TQvBaseControl*>(&text), static_cast<TQvBaseControl*>(&check)}) {
    editor->SetValidate(false);
    editor->SetQueryValue(kQueryNotEqual, editor == &text ? "!'Draft'" : "Y");
    editor->UpdateLayout(true);
  }
  for (TQvBaseControl* editor : {static_cast<TQvBaseControl*>(&text), static_cast<TQvBaseControl*>(&check)}) {
    ASSERT_TRUE(editor->QueryButton());
    EXPECT_TRUE(editor->QueryButton()->isVisible());
    EXPECT_EQ(editor->QueryButton()->geometry().width(), 12);
    EXPECT_EQ(editor->InnerControl()->geometry().left(), 12);
  }
  EXPECT_EQ(text.InnerEdit()->text(), "Draft");
  const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR", QDir::tempPath());
  const QImage shot = host_->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  shot.save(dir + "/query_strips.png");

  int state = 0;
  EXPECT_EQ(check.GetQueryDisplayText(kQueryNoValue, "NULL", state), "NULL");
  EXPECT_TRUE(state & kCellPlainText);
  state = 0;
  EXPECT_EQ(text.GetQueryDisplayText(kQueryNotEqual, "!'O''Brien'", state), "O'Brien");
  EXPECT_EQ(state, 0);
  EXPECT_EQ(text.ParseQueryText(kQueryAnyValue, "!NULL"), "!NULL");
}

// A placed check mark has the button face colour; without a grid it shows its caption in the
// button text colour (in a grid's cell it shows neither caption nor focus rectangle).
TEST_P(QueryKindsTest, APlacedCheckMarkTakesTheButtonColours) {
  TQvCheck& editor = NewEditor<TQvCheck>(NewColumn());
  QPalette own = editor.palette();
  own.setColor(QPalette::Window, Qt::red);
  own.setColor(QPalette::WindowText, Qt::blue);
  editor.setPalette(own);
  editor.PlaceInCell(host_.get(), TRect{10, 200, 150, 224}, "Y");
  TBitmapCheck* box = editor.CheckBox();
  ASSERT_TRUE(box);
  const QPalette pal = box->palette();
  EXPECT_EQ(pal.color(QPalette::Window), ColorValue(clBtnFace, &pal));
  EXPECT_EQ(pal.color(QPalette::WindowText), ColorValue(clBtnText, &pal));
  EXPECT_TRUE(box->ShowCaption());
  EXPECT_TRUE(box->ShowFocusRect());
  EXPECT_EQ(box->State(), 1);
  EXPECT_FALSE(box->UserChanged());
}

// Presses on the editor's own window (the part of the query strip below the button, or where
// no control covers it) go to what shows there: the query button, the operand's control or
// the query text box, and to the parent where that one is disabled.
TEST_P(QueryKindsTest, PressesOnTheEditorsOwnWindowGoToTheControlShownThere) {
  TQvEdit& editor = NewEditor<TQvEdit>(NewColumn());
  auto* parent = new TPressCounter(host_.get());
  parent->setGeometry(0, 100, 400, 100);
  parent->show();
  auto* other = new QLineEdit(host_.get());
  other->setGeometry(250, 10, 100, 24);
  other->show();
  editor.setParent(parent);
  editor.setGeometry(10, 10, 200, 40);
  editor.show();
  editor.SetDataType(kFieldString);
  editor.SetValidate(false);
  Type(editor, "Draft");
  editor.UpdateLayout(false);
  TBitmapQuery* button = editor.QueryButton();
  ASSERT_TRUE(button && button->isVisible());
  ASSERT_EQ(button->geometry(), QRect(0, 0, 12, 24));
  const QPoint strip(5, 32), value(150, 20);

  QTest::mouseClick(&editor, Qt::LeftButton, {}, strip);
  EXPECT_TRUE(button->PopupMenu()->isVisible()) << "the button took the press and shows its menu";
  button->PopupMenu()->close();
  button->setEnabled(false);
  QTest::mouseClick(&editor, Qt::LeftButton, {}, strip);
  EXPECT_EQ(parent->presses, 1) << "a disabled button hands the press to the parent";
  button->setEnabled(true);

  other->setFocus();
  editor.InnerEdit()->setCursorPosition(0);
  QTest::mouseClick(&editor, Qt::LeftButton, {}, value);
  EXPECT_TRUE(editor.InnerEdit()->hasFocus());
  EXPECT_EQ(editor.InnerEdit()->cursorPosition(), 5) << "the press reached the edit at its own point";
  EXPECT_EQ(parent->presses, 1);
  editor.InnerControl()->setEnabled(false);
  QTest::mouseClick(&editor, Qt::LeftButton, {}, value);
  EXPECT_EQ(parent->presses, 2);
  editor.InnerControl()->setEnabled(true);

  other->setFocus();
  button->SetState(kQueryCustom);
  ASSERT_TRUE(editor.QueryTextBox() && editor.QueryTextBox()->isVisible());
  QTest::mouseClick(&editor, Qt::LeftButton, {}, value);
  EXPECT_TRUE(editor.QueryTextBox()->hasFocus());
  button->SetState(kQueryNoValue);
  QTest::mouseClick(&editor, Qt::LeftButton, {}, value);
  EXPECT_EQ(parent->presses, 3) << "the disabled NULL box hands the press on";

  QTest::mouseDClick(&editor, Qt::LeftButton, {}, strip);
  EXPECT_TRUE(button->PopupMenu()->isVisible());
  button->PopupMenu()->close();
  QTest::mouseClick(&editor, Qt::RightButton, {}, strip);
  EXPECT_FALSE(button->PopupMenu()->isVisible()) << "only the left button is routed";
}

// --- In a shown grid --------------------------------------------------------------------------

// An order number moved from 2 to 4 moves the rows between up; moved back, down again.
TEST_P(QueryKindsTest, AnOrderNumberMovedAndBackRenumbersTheRowsBetween) {
  int c = -1;
  TGridManager& grid = OrderGrid(c);
  const int count = grid.GetRecordCount();
  ASSERT_GE(count, 5);
  QWidget* spin = TypeInto(grid, c, 1, "4");
  auto* editor = dynamic_cast<TQvOrder*>(EditorAt(grid, c));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(grid.Editing());
  ASSERT_EQ(spin, editor->SpinEdit());
  EXPECT_EQ(editor->EntryValue, 2);
  EXPECT_EQ(editor->SpinEdit()->MaxValue, count);
  QTest::keyClick(spin, Qt::Key_Return);
  EXPECT_FALSE(grid.Editing());
  std::vector<int> moved = Sequence(count);
  moved[1] = 4;
  moved[2] = 2;
  moved[3] = 3;
  EXPECT_EQ(Numbers(grid, c), moved);

  spin = TypeInto(grid, c, 1, "2");
  QTest::keyClick(spin, Qt::Key_Return);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(Numbers(grid, c), Sequence(count));
}

// 0 and a number above the highest are refused with the limits and keep the field; after
// Escape the field is not modified and leaving it renumbers nothing.
TEST_P(QueryKindsTest, AnOrderNumberOutsideTheLimitsIsRefusedAndEscapeLeavesTheRows) {
  testing_support::TShownMessages messages;
  int c = -1;
  TGridManager& grid = OrderGrid(c);
  const int count = grid.GetRecordCount();
  const std::string limits =
      "The value must be between the minimum value of 1 to the maximum value of " + std::to_string(count);
  for (const std::string& typed : {std::string("0"), std::to_string(count + 1)}) {
    SCOPED_TRACE(typed);
    messages.plain.clear();
    QWidget* spin = TypeInto(grid, c, 1, typed);
    TQvBaseControl* editor = EditorAt(grid, c);
    QTest::keyClick(spin, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(messages.plain, std::vector<std::string>{limits});
    EXPECT_TRUE(grid.Editing()) << "the field keeps its edit";
    EXPECT_TRUE(spin->hasFocus());
    QTest::keyClick(spin, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(grid.Editing());
    EXPECT_FALSE(editor->GetModified());
    EXPECT_EQ(Numbers(grid, c), Sequence(count));
    EXPECT_EQ(messages.plain.size(), 1u) << "leaving checks nothing more";
  }
}

// An AfterField that refuses the new number, then Escape: the other rows keep their numbers
// (no duplicates, none missing); once accepted, the move renumbers as usual.
TEST_P(QueryKindsTest, ARefusedOrderNumberThenEscapeLeavesTheOtherRowsAsTheyWere) {
  int c = -1;
  TGridManager& grid = OrderGrid(c);
  const int count = grid.GetRecordCount();
  bool refuse = true;
  ovra_->Functions->Member("Check", [&refuse](std::vector<Variant>&, bool) {
    if (refuse) throw Exception("refused");
    return Variant();
  });
  TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
  column->SetAfterField(Hook("AfterField", "Check", column));
  QWidget* spin = TypeInto(grid, c, 1, "4");
  QTest::keyClick(spin, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(grid.Editing()) << "AfterField refused the exit";
  EXPECT_EQ(Numbers(grid, c), Sequence(count));
  QTest::keyClick(spin, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(Numbers(grid, c), Sequence(count));

  refuse = false;
  spin = TypeInto(grid, c, 1, "4");
  QTest::keyClick(spin, Qt::Key_Return);
  std::vector<int> moved = Sequence(count);
  moved[1] = 4;
  moved[2] = 2;
  moved[3] = 3;
  EXPECT_EQ(Numbers(grid, c), moved);
}

// In the grid's query state: an operand typed with "Not equal to" chosen on the button is
// stored as the criterion with its kind; opened again the editor shows the operand beside the
// button; a check-mark cell with "Has no value" is drawn as the text NULL, one with a value as
// the check image.
TEST_P(QueryKindsTest, AGridInQueryStateStoresPlacesAndDrawsCriteria) {
  TRecordingCheckScope recording;
  int check = -1;
  TGridManager& grid = GridWith("status", "checkmark", check, "Open;Closed");
  const int name = grid.GetColumnIndex("matter_name");
  grid.SetState(gmQuery);
  ASSERT_EQ(grid.State(), gmQuery);
  QWidget* edit = TypeInto(grid, name, -1, "Draft");
  ASSERT_TRUE(grid.Editing());
  TQvBaseControl* editor = EditorAt(grid, name);
  ASSERT_EQ(edit, editor->InnerEdit());
  ASSERT_TRUE(editor->QueryButton());
  EXPECT_TRUE(editor->QueryButton()->isVisible());
  EXPECT_EQ(edit->geometry().left(), 12);
  QAction* not_equal = nullptr;
  for (QAction* action : editor->QueryButton()->PopupMenu()->actions())
    if (action->text() == "Not equal to") not_equal = action;
  ASSERT_TRUE(not_equal);
  not_equal->trigger();
  EXPECT_EQ(editor->GetQueryMode(), kQueryNotEqual);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(grid.GetCellText(name, 0), "!'Draft'");
  EXPECT_EQ(grid.GetCellQueryMode(name, 0), kQueryNotEqual);

  grid.ShowCellEditor();
  ASSERT_TRUE(grid.Editing());
  EXPECT_EQ(editor->InnerEdit()->text(), "Draft");
  EXPECT_EQ(editor->QueryButton()->State(), kQueryNotEqual);
  EXPECT_TRUE(editor->QueryButton()->isVisible());
  EXPECT_EQ(editor->InnerEdit()->geometry().left(), 12);
  EXPECT_FALSE(editor->QueryModified()) << "placing is no change of kind";
  QTest::keyClick(editor->InnerEdit(), Qt::Key_Escape);

  grid.SetCellQueryMode(check, 0, kQueryNoValue);
  grid.SetAsString(check, 0, "NULL");
  recording.texts.clear();
  const QImage drawn = grid.grab().toImage();
  EXPECT_FALSE(drawn.isNull());
  EXPECT_NE(std::find(recording.texts.begin(), recording.texts.end(), "NULL"), recording.texts.end());
  grid.SetCellQueryMode(check, 0, kQueryEqual);
  grid.SetAsString(check, 0, "Open");
  recording.texts.clear();
  grid.grab();
  EXPECT_EQ(std::find(recording.texts.begin(), recording.texts.end(), "Open"), recording.texts.end())
      << "a value is drawn as the check image";
}

// The check mark in a grid: the space that opens it toggles it, so does every space after;
// Enter stays in the field, Tab stores the value and goes on to the next column.
TEST_P(QueryKindsTest, TheCheckMarkInAGridTogglesOnSpaceKeepsEnterAndTabsOn) {
  int c = -1;
  TGridManager& grid = GridWith("status", "checkmark", c, "Open;Closed");
  grid.SetAsString(c, 0, "Open");
  grid.SelectColumn(c + grid.IndicatorOffset);
  grid.SetCurrentRecord(0);
  QTest::keyClick(&grid, Qt::Key_Space);
  ASSERT_TRUE(grid.Editing());
  auto* editor = dynamic_cast<TQvCheck*>(EditorAt(grid, c));
  ASSERT_NE(editor, nullptr);
  TBitmapCheck* box = editor->CheckBox();
  ASSERT_TRUE(box->hasFocus());
  EXPECT_EQ(box->State(), 0);
  const QPalette pal = box->palette();
  EXPECT_EQ(pal.color(QPalette::Window), ColorValue(clBtnFace, &pal));
  EXPECT_FALSE(box->ShowCaption()) << "a cell shows no caption";
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_EQ(box->State(), 1);
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_EQ(box->State(), 0);
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_TRUE(grid.Editing());
  EXPECT_TRUE(box->hasFocus());
  EXPECT_EQ(grid.Col(), c + grid.IndicatorOffset);
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_NE(grid.Col(), c + grid.IndicatorOffset);
  EXPECT_EQ(grid.GetAsString(c, 0), "Closed");
}

// The radio group in a grid: Right moves to the next button, Ctrl+Right goes to the grid (to
// its last column) and stores the choice.
TEST_P(QueryKindsTest, RightMovesBetweenRadioButtonsAndCtrlRightGoesToTheGrid) {
  auto* map = new TReflectedStringList();
  map->Add("Open=Open file");
  map->Add("Pending=Pending");
  map->Add("Closed=Closed file");
  int c = -1;
  TGridManager& grid = GridWith("status", "radio", c, {}, map);
  grid.SetAsString(c, 0, "Open");
  grid.SelectColumn(c + grid.IndicatorOffset);
  grid.SetCurrentRecord(0);
  grid.ShowCellEditor();
  ASSERT_TRUE(grid.Editing());
  auto* editor = dynamic_cast<TQvRadio*>(EditorAt(grid, c));
  ASSERT_NE(editor, nullptr);
  TBitmapRadio* radio = editor->RadioGroup();
  QApplication::processEvents();
  ASSERT_TRUE(radio->hasFocus());
  EXPECT_EQ(radio->ItemIndex(), 0);
  QTest::keyClick(radio, Qt::Key_Right);
  EXPECT_EQ(radio->ItemIndex(), 1);
  EXPECT_EQ(grid.Col(), c + grid.IndicatorOffset);
  QTest::keyClick(radio, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(grid.Col(), grid.ColCount() - 1);
  EXPECT_EQ(grid.GetAsString(c, 0), "Pending");
}

}  // namespace
}  // namespace qv
