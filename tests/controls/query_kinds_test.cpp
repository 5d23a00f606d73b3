// Query mode of the field editors (criteria by kind and field type, the query text box, the
// query strip), and the check-mark, radio, permissions, spin and order editors.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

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

using testing_support::FieldEditorFixture;
using testing_support::OnEveryBackend;

class QueryKindsTest : public OnEveryBackend<testing_support::EditorHostFixture> {
protected:
  // Puts an operand into a text editor as typed.
  static void Type(TQvBaseControl& editor, const std::string& text) {
    ASSERT_TRUE(editor.InnerEdit());
    editor.InnerEdit()->setText(QString::fromStdString(text));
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
  TQvEdit& editor = NewEditor<TQvEdit>(NewColumn());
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

}  // namespace
}  // namespace qv
