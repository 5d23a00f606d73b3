/*
 * A column is taken through its life on a form: choosing and building its editor, placing it,
 * turning stored text into typed values, filling new rows and keeping totals. Most tests make a
 * column with NewColumn, set its fields directly and then ask for the editor, which is built on
 * first request and kept. TEditorFactoryScope has to be in place before that request, since it
 * supplies the TTestEditor doubles that the tests inspect and counts how many were asked for.
 * Values, alignment and display texts then pass between column and editor.
 */
#include "config/column_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/fixed_format.h"
#include "platform/com/safearray.h"
#include "platform/rtl/format_settings.h"
#include "tests/config/config_test_support.h"
#include "tests/config/editor_doubles.h"

namespace qv {
namespace {

using testing_support::TEditorFactoryScope;
using testing_support::TTestEditor;

// Builds a column as a configuration load would, by default without a session. The name and key
// given here show up again in the text of the editor error, as Matters status(42).
std::unique_ptr<TColumnComponent> NewColumn(const std::string& edit_control = {}, TQvConfiguration* session = nullptr) {
  auto column = std::make_unique<TColumnComponent>();
  std::vector<std::int32_t> keys;
  TComponentBuild build;
  build.session = session;
  build.key = 42;
  build.name = "Matters status";
  build.key_list = &keys;
  column->CreateFromTemplate(build);
  // Set after CreateFromTemplate, which applies the defaults, so that the test's value is the one
  // that stays.
  column->editControl_ = edit_control;
  return column;
}

TEST(ColumnEditorChoice, EditControlNamesTheEditorInAnyCaseAndAnythingElseIsPlainText) {
  struct Case {
    const char* edit_control;
    const char* class_name;
    bool lookup_by_type, percent, currency;
  };
  // Case does not matter but every character does: the trailing space in the tenth row is enough
  // to fall back to TQvEdit. Rows with the same class differ only in their flags, as LookType and
  // lookup do.
  const Case cases[] = {
      {"Currency", "TQvNumber", false, false, true},
      {"CURRENCY", "TQvNumber", false, false, true},
      {"percentage", "TQvNumber", false, true, false},
      {"number", "TQvNumber", false, false, false},
      {"LookType", "TQvLookup", true, false, false},
      {"lookup", "TQvLookup", false, false, false},
      {"longmemo", "TQvRMemo", false, false, false},
      {"web", "TQvWebButton", false, false, false},
      {"", "TQvEdit", false, false, false},
      {"currency ", "TQvEdit", false, false, false},
      {"no such editor", "TQvEdit", false, false, false},
  };
  for (const Case& c : cases) {
    const TEditorChoice choice = TColumnComponent::ChooseEditor(c.edit_control);
    EXPECT_EQ(choice.class_name, c.class_name) << c.edit_control;
    EXPECT_EQ(choice.lookup_by_type, c.lookup_by_type) << c.edit_control;
    EXPECT_EQ(choice.percent_mode, c.percent) << c.edit_control;
    EXPECT_EQ(choice.currency_mode, c.currency) << c.edit_control;
  }
}

TEST(ColumnEditorChoice, NumberEditorsMakeTheColumnAFloatAndCheckmarksShowTheirCaptionInReports) {
  TEditorFactoryScope factory;
  auto money = NewColumn("Currency");
  auto* editor = dynamic_cast<TTestEditor*>(money->GetInternalControl());
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->choice.currency_mode);
  // Nothing set this type; building the number editor changed the column's data type.
  EXPECT_EQ(money->GetDataType(), "6");
  auto check = NewColumn("checkmark");
  // The call is made for its side effect: building the editor is what turns the caption on.
  check->GetInternalControl();
  EXPECT_TRUE(check->GetCaptionVisibleInReport());
  // Asked again, the column answers the same editor without building another.
  EXPECT_EQ(money->GetInternalControl(), editor);
  // One editor for each column; the repeated request added none.
  EXPECT_EQ(factory.created, 2);
}

class ColumnSessionTest : public testing_support::ConfigTest {
protected:
  // These tests need a session and its error display, but no database tables.
  bool WithTables() const override { return false; }
};

TEST_F(ColumnSessionTest, AFailingEditorIsReportedOnceHidesTheColumnAndIsNotRetried) {
  // The text given to the scope makes each build fail with that message, which ends up behind
  // Error: in the report.
  TEditorFactoryScope factory("no display");
  auto column = NewColumn("combo", &Session());
  column->sourceColumnName_ = "status";
  EXPECT_THROW(column->GetInternalControl(), Exception);
  EXPECT_FALSE(column->IsVisible());
  // The second request answers null instead of throwing, so callers have to check the result. The
  // count stays at 1 because the failed attempt is remembered.
  EXPECT_EQ(column->GetInternalControl(), nullptr);
  EXPECT_EQ(factory.created, 1);
  ASSERT_EQ(errors_.shown.size(), 1u);
  EXPECT_EQ(errors_.shown[0],
            "Unable to initialize control for column Matters status(42) SourceColumnName=status\r\nError: no display");
}

TEST(ColumnTextToVariant, StoredTextsBecomeTypedValuesByFieldType) {
  TFormatSettingsOverride keep(FormatSettings());
  struct Case {
    const char* text;
    int type;
    VARTYPE vt;
    const char* as_text;
  };
  // Type 6 picks the narrowest fit: 12 becomes an integer, 12.5 a double. Type 5 takes words as
  // well as numbers, so 7 is True. Text that does not parse gives Null and not a partial number
  // (4x2 is not 4), and empty text is Null even for the string type 1.
  const Case cases[] = {
      {"12.5", 6, VT_R8, "12.5"},  {"12", 6, VT_I4, "12"},       {"1e3", 8, VT_R8, "1000"},
      {"Yes", 5, VT_BOOL, "True"}, {"no", 5, VT_BOOL, "False"},  {"7", 5, VT_BOOL, "True"},
      {"42", 3, VT_I4, "42"},      {"4x2", 3, VT_NULL, ""},      {"3.25", 7, VT_R8, "3.25"},
      {"abc", 1, VT_BSTR, "abc"},  {"45000.5", 11, VT_DATE, ""}, {"", 6, VT_NULL, ""},
      {"", 1, VT_NULL, ""},
  };
  for (const Case& c : cases) {
    const Variant v = TColumnComponent::TextToVariant(c.text, c.type);
    EXPECT_EQ(v.vt(), c.vt) << c.text << " as " << c.type;
    // Booleans are compared by value below and the date by number after the loop, so their text
    // forms are left out here.
    if (c.vt != VT_NULL && c.vt != VT_DATE && c.vt != VT_BOOL) {
      EXPECT_EQ(v.ToString(), c.as_text) << c.text;
    }
    if (c.vt == VT_BOOL) {
      EXPECT_EQ(v.ToBool(), std::string(c.as_text) == "True") << c.text;
    }
  }
  EXPECT_DOUBLE_EQ(TColumnComponent::TextToVariant("45000.5", 11).date(), 45000.5);
  // A null text pointer is allowed and counts as no value.
  EXPECT_TRUE(TColumnComponent::TextToVariant(nullptr, 1).IsNull());

  TMemoryStream bytes;
  // The length is passed explicitly because the data has a zero in the middle. Type 15 keeps all
  // five bytes as an array, while type 16 yields text that ends at the zero, ab.
  bytes.Write("ab\0cd", 5);
  const Variant blob = TColumnComponent::TextToVariant("", 15, &bytes);
  ASSERT_TRUE(blob.IsArray());
  EXPECT_EQ(blob.parray()->ElementCount(), 5u);
  EXPECT_EQ(TColumnComponent::TextToVariant("", 16, &bytes).ToString(), "ab");
  TMemoryStream empty;
  EXPECT_TRUE(TColumnComponent::TextToVariant("", 30, &empty).IsNull());
}

TEST(ColumnNewRowValues, InitialCodesGiveTheValuesOfNewRows) {
  struct Case {
    int initial, row;
    bool answered;
    const char* value;
  };
  // The row counts from 0. Code 1012 gives Y for row 0 and N for row 2, and code 11 gives the row
  // number plus one, so row 4 gets 5. Codes 1 and 99 give no answer.
  const Case cases[] = {
      {1012, 2, true, "N"}, {1012, 0, true, "Y"}, {1000, 0, true, "0"},  {2, 0, true, " "},
      {3, 0, true, ""},     {11, 4, true, "5"},   {1, 0, false, "kept"}, {99, 0, false, "kept"},
  };
  for (const Case& c : cases) {
    auto column = NewColumn();
    column->initial_ = c.initial;
    // The buffer starts with a known text, which tells a code that answers with an empty string
    // (3) from one that leaves the buffer alone (1 and 99).
    std::string buffer = "kept";
    EXPECT_EQ(column->GetInitialValue(buffer, c.row), c.answered) << c.initial;
    EXPECT_EQ(buffer, c.value) << c.initial;
  }
  auto column = NewColumn();
  // Code 5 takes the text from the column's own initialValue_.
  column->initial_ = 5;
  column->initialValue_ = "Open";
  std::string buffer;
  ASSERT_TRUE(column->GetInitialValue(buffer, 0));
  EXPECT_EQ(buffer, "Open");
  // The date stamps read the program's clock.
  const TClockOverride clock(TDateTime(45000.25));
  column->initial_ = 4;
  ASSERT_TRUE(column->GetInitialValue(buffer, 0));
  EXPECT_EQ(buffer, FloatToStrDot(45000.25));
  // Code 4 stamps new rows only; code 7, set next, is the one that stamps on update.
  EXPECT_FALSE(column->GetUpdateValue(buffer));
  column->initial_ = 7;
  // Cleared so that the stamp left by code 4 cannot satisfy the last check.
  buffer.clear();
  EXPECT_TRUE(column->GetUpdateValue(buffer));
  EXPECT_EQ(buffer, FloatToStrDot(45000.25));
}

TEST(ColumnLayout, TheEditorGetsItsPlaceWithDefaultHeightAndTheColumnWidth) {
  TEditorFactoryScope factory;
  auto column = NewColumn();
  column->controlLeft_ = 10;
  column->controlTop_ = 20;
  // Zero means not set: the height falls back to 24 and the width to columnWidth_, which gives a
  // bottom of 20 + 24 = 44 and a right edge of 10 + 80 = 90.
  column->controlHeight_ = 0;
  column->controlWidth_ = 0;
  column->columnWidth_ = 80;
  column->captionLeft_ = 8;
  column->captionTop_ = 20;
  column->SetCaption("Status");
  column->maxLength_ = 12;
  column->readOnly_ = true;
  auto* editor = static_cast<TTestEditor*>(column->GetInternalControl());
  column->Layout();
  EXPECT_EQ(column->ControlRect().Left, 10);
  EXPECT_EQ(column->ControlRect().Bottom, 20 + 24);
  EXPECT_EQ(column->ControlRect().Right, 10 + 80);
  EXPECT_TRUE(editor->read_only);
  EXPECT_EQ(editor->max_length, 12);
  EXPECT_EQ(editor->label.text, "Status:");
  // captionLeft_ is where the label ends, not where it starts, and the colon was added to the
  // caption.
  EXPECT_EQ(editor->label.right, 8);
  EXPECT_TRUE(editor->label.visible);
  // Sizes that are set win over the fallbacks, giving 20 + 30 = 50 and 10 + 50 = 60. Layout has to
  // be called again for them to take effect.
  column->controlHeight_ = 30;
  column->controlWidth_ = 50;
  column->Layout();
  EXPECT_EQ(column->ControlRect().Bottom, 50);
  EXPECT_EQ(column->ControlRect().Right, 60);
}

TEST(ColumnValue, ValueChangedComparesThePreviousValueByTypeThenByValue) {
  TEditorFactoryScope factory;
  auto column = NewColumn();
  auto* editor = static_cast<TTestEditor*>(column->GetInternalControl());
  struct Case {
    Variant previous, current;
    bool changed;
  };
  // The types are compared first, so 5 and 5.0 count as changed although they are equal, and so do
  // Null and an empty string. Two Nulls are unchanged.
  const Case cases[] = {
      {Variant::Null(), Variant(""), true},      {Variant(5), Variant(5), false},     {Variant(5), Variant(6), true},
      {Variant::Null(), Variant::Null(), false}, {Variant("a"), Variant("a"), false}, {Variant(5), Variant(5.0), true},
  };
  for (const Case& c : cases) {
    editor->previous = c.previous;
    editor->value = c.current;
    EXPECT_EQ(column->GetValueChanged(), c.changed) << c.previous.ToString() << " / " << c.current.ToString();
  }
  // Outside a grid the value is written into the editor, which is then modified.
  editor->modified = false;
  column->SetVariantValue(Variant("Closed"));
  EXPECT_EQ(editor->value.ToString(), "Closed");
  // The flag was reset just before, so it can only come from SetVariantValue.
  EXPECT_TRUE(editor->modified);
  EXPECT_STREQ(column->GetValueAsText(), "Closed");
}

TEST(ColumnTotals, TotalsAreMadeOnDemandAndKeepTheirTexts) {
  TEditorFactoryScope factory;
  auto column = NewColumn();
  // Even a read makes totals: asking for index 3 creates 0 to 3, hence a count of 4.
  EXPECT_EQ(column->GetTotalText(3), "");
  EXPECT_EQ(column->TotalCount(), 4);
  column->SetTotalValue(1, Variant(12.5));
  EXPECT_EQ(column->GetTotalText(1), "12.5");
  column->SetTotalValue(1, Variant::Null());
  EXPECT_EQ(column->GetTotalText(1), "");
  // Without an editor to format it, a date is shown as its plain day number.
  column->SetTotalValue(2, Variant::FromDate(45000.25));
  EXPECT_EQ(column->GetTotalText(2), "45000.25");
  column->SetTotalText(0, "Sum");
  // A text set directly does not touch the value, which is still Null.
  EXPECT_TRUE(column->GetTotalValue(0).IsNull());
  EXPECT_EQ(column->GetTotalText(0), "Sum");
  // An editor that formats values gives the total its display form.
  auto* editor = static_cast<TTestEditor*>(column->GetInternalControl());
  editor->display_prefix = "$";
  // A new value replaces the text set earlier, Sum, with the editor's form of 7.
  column->SetTotalValue(0, Variant(7));
  EXPECT_EQ(column->GetTotalText(0), "$7");
  // Setters grow the list in the same way, to six totals for index 5.
  column->SetTotalAlignment(5, 2);
  EXPECT_EQ(column->GetTotalAlignment(5), 2);
  EXPECT_EQ(column->TotalCount(), 6);
}

TEST(ColumnTotals, NewTotalsTakeTheEditorsAlignmentElseRightForNumberColumns) {
  TEditorFactoryScope factory;
  struct Case {
    const char* edit_control;
    bool with_editor;
    int editor_alignment;
    int expected;
  };
  // Without an editor only the name number, in any case, aligns right. Currency stays left,
  // although its editor is a number editor too. Once an editor exists, its alignment decides.
  const Case cases[] = {
      {"number", false, 0, kAlignRight},
      {"Number", false, 0, kAlignRight},
      {"currency", false, 0, kAlignLeft},
      {"", false, 0, kAlignLeft},
      {"number", true, kAlignCenter, kAlignCenter},
      {"", true, kAlignRight, kAlignRight},
  };
  for (const Case& c : cases) {
    auto column = NewColumn(c.edit_control);
    // The alignment is set before any total exists, since a total takes it over when it is made.
    if (c.with_editor) static_cast<TTestEditor*>(column->GetInternalControl())->alignment = c.editor_alignment;
    // Index 1 is asked for first, so that total 0 is made on the way and must have received the
    // same alignment.
    EXPECT_EQ(column->GetTotalAlignment(1), c.expected) << c.edit_control << " " << c.with_editor;
    EXPECT_EQ(column->GetTotalAlignment(0), c.expected) << "every total made on the way";
  }
}

}  // namespace
}  // namespace qv
