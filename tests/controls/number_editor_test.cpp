// The number editor and the calculator editor: formats, limits, the key filters, leaving the
// field, percent and currency modes, the calculator's sequences typed and clicked, and query
// criteria, with the separators pinned.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "controls/beep.h"
#include "controls/calculator.h"
#include "controls/field_editors.h"
#include "controls/number.h"
#include "controls/qv_number.h"
#include "foundation/modal_message.h"
#include "foundation/program_errors.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "script/host/standard_unit.h"
#include "tests/controls/field_editor_fixture.h"
#include "tests/support/gui_application.h"

namespace qv {
namespace {

using testing_support::OnEveryBackend;

TFormatSettings CommaSettings() {
  TFormatSettings comma = TFormatSettings::UsEnglish();
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  return comma;
}

// Message boxes and beeps counted instead of shown and sounded.
class TCapture {
public:
  TCapture() {
    previous_messages_ = SetModalMessageHandlers({{}, [this](const std::string& text) { messages.push_back(text); }});
    previous_beep_ = SetBeepHook([this] { ++beeps; });
  }
  ~TCapture() {
    SetModalMessageHandlers(previous_messages_);
    SetBeepHook(previous_beep_);
  }
  TCapture(const TCapture&) = delete;
  TCapture& operator=(const TCapture&) = delete;

  std::vector<std::string> messages;
  int beeps = 0;

private:
  TModalMessageHandlers previous_messages_;
  std::function<void()> previous_beep_;
};

// Number edits outside a field editor, under the US settings.
class NumberEditTest : public ::testing::Test {
protected:
  void SetUp() override { testing_support::GuiApplication(); }
  TFormatSettingsOverride us_{TFormatSettings::UsEnglish()};
};

TEST_F(NumberEditTest, LimitsFromTheValidationRule) {
  constexpr double kHigh = TNumberEdit::kDefaultUpperLimit;
  constexpr double kLow = TNumberEdit::kDefaultLowerLimit;
  struct Case {
    const char* rule;
    bool comma;
    double low, high;
  };
  const Case cases[] = {
      {"", false, kLow, kHigh},
      {"100", false, kLow, 100},
      {"|100", false, -100, 100},
      {"5|", false, 5, kHigh},
      {"abc|5", false, kLow, 5},
      {"abc", false, kLow, kHigh},
      {" -2.5 | 7 ", false, -2.5, 7},
      // A minus sign belongs to the number.
      {"-10|-5", false, -10, -5},
      {"-5|", false, -5, kHigh},
      {"|-0", false, 0, 0},
      // Stored numbers are "." numbers on every locale; the locale's own separator still reads.
      {"0.5|99.5", true, 0.5, 99.5},
      {"0,5|99,5", true, 0.5, 99.5},
      {"1,5", false, kLow, kHigh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::unique_ptr<TFormatSettingsOverride> comma;
    if (c.comma) comma = std::make_unique<TFormatSettingsOverride>(CommaSettings());
    TNumberEdit edit(nullptr);
    edit.SetLimit(c.rule);
    EXPECT_EQ(edit.LowerLimit(), c.low);
    EXPECT_EQ(edit.UpperLimit(), c.high);
  }
}

TEST_F(NumberEditTest, LimitsOutOfOrderAreRefusedAndReset) {
  TNumberEdit edit(nullptr);
  edit.SetLimit("1|2");
  // "|-5" names -5 as the high bound, whose mirror 5 lies above it.
  for (const char* rule : {"10|10", "20|5", "|-5", "-5|-10"}) {
    try {
      edit.SetLimit(rule);
      ADD_FAILURE() << rule;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Upper limit is less than the lower limit");
    }
    EXPECT_EQ(edit.LowerLimit(), TNumberEdit::kDefaultLowerLimit);
    EXPECT_EQ(edit.UpperLimit(), TNumberEdit::kDefaultUpperLimit);
  }
}

TEST_F(NumberEditTest, StoredValuesShownThroughTheFormat) {
  struct Case {
    const char* format;
    bool percent, currency, comma;
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"0", true, false, false, "0.25", "25%"},
      {"0%", true, false, false, "0.25", "25%"},
      {"0.0", true, false, false, "0.125", "12.5%"},
      {"#,##0.00ng", false, false, false, "1234.5", "1234.50"},
      {"#,##0.00", false, false, false, "1234.5", "1,234.50"},
      {"", false, false, false, "1234.4", "1234"},
      {"#,##0;(#,##0)", false, false, false, "-5", "(5)"},
      {"#,##0.00", false, false, false, "2.675", "2.68"},
      {"s", false, false, false, "1234.5", "1234.5"},
      {"s", false, true, false, "1234.5", "$1,234.50"},
      {"sd3", false, true, false, "-1234.5", "($1,234.500)"},
      {"sd0", false, true, false, "1234.5", "$1,235"},
      {"#,##0.00", false, false, true, "1234.5", "1.234,50"},
      {"0.00", false, false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.stored);
    std::unique_ptr<TFormatSettingsOverride> comma;
    if (c.comma) comma = std::make_unique<TFormatSettingsOverride>(CommaSettings());
    TNumberEdit edit(nullptr);
    edit.SetPercent(c.percent);
    edit.SetCurrency(c.currency);
    edit.SetNumberFormat(c.format);
    edit.SetStoredValue(c.stored);
    EXPECT_EQ(edit.text().toStdString(), c.shown);
  }
}

TEST_F(NumberEditTest, AFormatThatCannotBeAppliedIsRefusedAndTheOldOneStays) {
  TNumberEdit edit(nullptr);
  edit.SetNumberFormat("#,##0.00");
  edit.SetStoredValue("1234.5");
  try {
    edit.SetNumberFormat("0.00 'EUR");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The specified format: 0.00 'EUR is not valid.");
  }
  EXPECT_EQ(edit.NumberFormat(), "#,##0.00");
  EXPECT_EQ(edit.text().toStdString(), "1,234.50");
}

// The number editor of a column of the test's own, on an active window.
class NumberEditorTest : public OnEveryBackend<testing_support::EditorHostFixture> {
protected:
  TQvNumber& NumberEditor(const std::string& format, const std::string& rule = {}, bool percent = false) {
    TColumnComponent& column = NewColumn();
    column.SetFormat(format);
    column.validationRule_ = rule;
    TQvNumber& editor = NewEditor<TQvNumber>(column);
    editor.SetPercent(percent);
    if (TNumberEdit* edit = editor.NumberEdit()) edit->SetPercent(percent);
    return editor;
  }
  // Gives the editor's edit the focus as a click would, and enters the field.
  static void Focus(TQvNumber& editor) {
    editor.InnerEdit()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(editor.InnerEdit()->hasFocus());
  }
  TFormatSettingsOverride us_{TFormatSettings::UsEnglish()};
};
INSTANTIATE_TEST_SUITE_P(Demo, NumberEditorTest, ::testing::ValuesIn({testing_support::ConfigBackends().front()}),
                         testing_support::BackendName);

// Limits out of order are the configuration's fault: reported once as the edit is made, which
// is still made whole, in data mode and without limits, so no value is forced to one bound.
TEST_P(NumberEditorTest, LimitsOutOfOrderAreReportedOnceAndTheFieldWorksWithoutLimits) {
  for (const char* rule : {"10|10", "|-5"}) {
    SCOPED_TRACE(rule);
    testing_support::TRecordingErrors errors;
    IProgramErrorSink* previous = SetProgramErrorSink(&errors);
    TColumnComponent& column = NewColumn();
    column.SetFormat("0.00");
    column.validationRule_ = rule;
    TQvNumber editor(&column, &Session());
    EXPECT_NO_THROW(editor.CreateControl());
    editor.LoadValue(Variant(std::string("12345")));
    editor.LoadValue(Variant(std::string("-3")));
    SetProgramErrorSink(previous);
    ASSERT_TRUE(editor.NumberEdit());
    EXPECT_TRUE(editor.NumberEdit()->Numeric());
    EXPECT_EQ(editor.NumberEdit()->UpperLimit(), TNumberEdit::kDefaultUpperLimit);
    EXPECT_EQ(editor.NumberEdit()->LowerLimit(), TNumberEdit::kDefaultLowerLimit);
    EXPECT_EQ(editor.InnerEdit()->text().toStdString(), "-3.00");
    ASSERT_EQ(errors.shown.size(), 1u);
    EXPECT_EQ(errors.shown[0], "TQvNumber.CreateControl: Upper limit is less than the lower limit (ValidationRule \"" +
                                   std::string(rule) + "\" of column " + column.ComponentName() + ")");
  }
}

// A value beyond the upper limit loads clamped, unmodified; its cell shows it as stored.
TEST_P(NumberEditorTest, LoadingClampsWhileTheCellShowsTheStoredValue) {
  TQvNumber& editor = NumberEditor("0", "100");
  editor.LoadValue(Variant(std::string("500")));
  EXPECT_EQ(editor.InnerEdit()->text().toStdString(), "100");
  EXPECT_FALSE(editor.GetModified());
  EXPECT_EQ(editor.GetDisplayValue(std::string("500")), "500");
}

// Keys typed into the focused field: refused ones beep and change nothing.
TEST_P(NumberEditorTest, TheKeyFilterTakesOnlyTheCharactersOfANumber) {
  struct Case {
    const char* typed;
    const char* text;
    int beeps;
  };
  const Case cases[] = {
      {"12-", "12", 1},       // "-" only in front
      {"-12", "-12", 0},      //
      {"1.2.", "1.2", 1},     // a second decimal separator
      {"1,234", "1,234", 0},  // thousands separators pass
      {"1(", "1", 1},         // "(" only in front
      {"(5)", "(5)", 0},      //
      {"5)(", "5)", 1},       // ")" at the end, "(" not there
      {"12a b%", "12", 4},    // letters, blanks and "%" are no number
  };
  TQvNumber& editor = NumberEditor("0.00");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TCapture capture;
    editor.InnerEdit()->clear();
    Focus(editor);
    editor.InnerEdit()->clear();
    QTest::keyClicks(QApplication::focusWidget(), c.typed);
    EXPECT_EQ(editor.InnerEdit()->text().toStdString(), c.text);
    EXPECT_EQ(capture.beeps, c.beeps);
  }
}

// Leaving the field reads the text strictly: a number is stored, anything else keeps the user
// in the field with the text as typed.
TEST_P(NumberEditorTest, LeavingStoresTheNumberOrKeepsTheUserInTheField) {
  struct Case {
    const char* format;
    bool percent;
    const char* typed;
    bool left;
    const char* stored;  // or the text left in the field
  };
  const Case cases[] = {
      {"0.00", false, "(5)", true, "-5"},
      {"#,##0;(#,##0)", false, "(5)", true, "-5"},
      {"$#,##0.00;($#,##0.00)", false, "(1,234.5)", true, "-1234.5"},
      {"0", true, "30", true, "0.3"},
      {"0.00", false, "", true, ""},
      {"0.00", false, "1,234.567", true, "1234.57"},
      {"0.00", false, "1.2.3", false, "1.2.3"},
      {"0.00", false, "5-3", false, "5-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.typed);
    TCapture capture;
    TQvNumber& editor = NumberEditor(c.format, {}, c.percent);
    Focus(editor);
    // Typed or pasted, as a user gets such a text into the field.
    QApplication::clipboard()->setText(c.typed);
    editor.InnerEdit()->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(editor.InnerEdit()->text().toStdString(), c.typed);
    EXPECT_EQ(editor.LeaveField(), c.left);
    if (c.left) {
      EXPECT_TRUE(capture.messages.empty());
      EXPECT_EQ(editor.GetDataValue(), c.stored);
    } else {
      ASSERT_EQ(capture.messages.size(), 1u);
      EXPECT_NE(capture.messages[0].find("Bad numberic value at"), std::string::npos) << capture.messages[0];
      EXPECT_EQ(editor.InnerEdit()->text().toStdString(), c.stored);
      EXPECT_TRUE(editor.InnerEdit()->hasFocus());
      // A number lets the user go on.
      editor.InnerEdit()->setText("1");
      EXPECT_TRUE(editor.LeaveField());
    }
  }
}

// Keys typed into the focused field, then the field left: an amount keeps the sign it was typed
// with, whatever the format writes, and lands within the limits of its rule.
TEST_P(NumberEditorTest, TypedAmountsKeepTheirSignWithinTheLimits) {
  struct Case {
    const char* format;
    const char* rule;
    const char* typed;
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"0", "", "(5)", "-5", "-5"},
      {"0.00", "", "(1,234.5)", "-1234.5", "-1234.50"},
      {"#,##0;(#,##0)", "", "(5)", "-5", "(5)"},
      {"$#,##0.00", "", "(12)", "-12", "-$12.00"},
      {"0", "|100", "(500)", "-100", "-100"},
      {"0", "-10|-5", "(7)", "-7", "-7"},
      {"0", "-10|-5", "3", "-5", "-5"},
      {"0", "-5|", "(9)", "-5", "-5"},
      {"0", "|-5", "7", "7", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.rule + " " + c.typed);
    testing_support::TRecordingErrors errors;
    IProgramErrorSink* previous = SetProgramErrorSink(&errors);
    TCapture capture;
    TQvNumber& editor = NumberEditor(c.format, c.rule);
    Focus(editor);
    QTest::keyClicks(QApplication::focusWidget(), c.typed);
    EXPECT_TRUE(editor.LeaveField());
    SetProgramErrorSink(previous);
    EXPECT_EQ(capture.beeps, 0);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(editor.GetDataValue(), c.stored);
    EXPECT_EQ(editor.InnerEdit()->text().toStdString(), c.shown);
  }
}

// A value refused on leaving stays marked modified until it is stored: the next exit stores it.
TEST_P(NumberEditorTest, ARefusedValueStaysModified) {
  TCapture capture;
  TQvNumber& editor = NumberEditor("0.00");
  Focus(editor);
  // A second decimal separator goes in only at the start: ".1." reads as no number.
  QTest::keyClicks(QApplication::focusWidget(), "1.");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
  QTest::keyClick(QApplication::focusWidget(), '.');
  ASSERT_EQ(editor.InnerEdit()->text().toStdString(), ".1.");
  EXPECT_FALSE(editor.LeaveField());
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_TRUE(editor.InnerEdit()->hasFocus());
  EXPECT_TRUE(editor.GetModified());
  EXPECT_TRUE(editor.InnerEdit()->isModified());
  editor.InnerEdit()->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), "1");
  EXPECT_TRUE(editor.LeaveField());
  EXPECT_EQ(editor.GetDataValue(), "1");
  EXPECT_EQ(editor.InnerEdit()->text().toStdString(), "1.00");
}

TEST_P(NumberEditorTest, EnteringShowsThePlainNumber) {
  TQvNumber& editor = NumberEditor("$#,##0.00", {}, false);
  editor.LoadValue(Variant(std::string("1234.5")));
  EXPECT_EQ(editor.InnerEdit()->text().toStdString(), "$1,234.50");
  Focus(editor);
  EXPECT_EQ(editor.InnerEdit()->text().toStdString(), "1234.5");
  EXPECT_EQ(editor.InnerEdit()->selectedText().toStdString(), "1234.5");
  EXPECT_FALSE(editor.GetModified());
}

// In query mode the edit is a free text box: a criterion passes as typed.
TEST_P(NumberEditorTest, QueryCriteriaPassAsTyped) {
  TCapture capture;
  TQvNumber& editor = NumberEditor("0.00");
  editor.SetValidate(false);
  Focus(editor);
  QTest::keyClicks(QApplication::focusWidget(), ">100");
  EXPECT_EQ(capture.beeps, 0);
  EXPECT_EQ(editor.InnerEdit()->text().toStdString(), ">100");
  EXPECT_EQ(editor.GetQueryText(kQueryEqual), ">100");
  EXPECT_EQ(editor.GetDisplayValue(std::string(">100")), ">100");
}

// The registry makes the number editor in the modes of the column's choice, and the
// calculator editor.
TEST_P(NumberEditorTest, TheRegistryMakesBothKinds) {
  TColumnComponent& column = NewColumn();
  for (const char* edit_control : {"number", "percent", "percentage", "currency"}) {
    SCOPED_TRACE(edit_control);
    const TEditorChoice choice = TColumnComponent::ChooseEditor(edit_control);
    auto editor = MakeFieldEditor(choice, column, &Session());
    auto* number = dynamic_cast<TQvNumber*>(editor.get());
    ASSERT_TRUE(number);
    EXPECT_EQ(number->Percent(), choice.percent_mode);
    EXPECT_EQ(number->Currency(), choice.currency_mode);
  }
  auto calculator = MakeFieldEditor(TColumnComponent::ChooseEditor("calculator"), column, &Session());
  EXPECT_TRUE(dynamic_cast<TqvCalculator*>(calculator.get()));
}

// --- The calculator ---------------------------------------------------------------------------

TEST(CalcTextToFloat, ReadsAmountsLeniently) {
  const struct {
    const char* text;
    char separator;
    double value;
  } cases[] = {
      {"$1,234.50", '.', 1234.5},
      {"($1,234.50)", '.', -1234.5},
      {"-7", '.', -7},
      {"", '.', 0},
      {"abc", '.', 0},
      {"1.234,5", ',', 1234.5},
      {"1.2.3", '.', 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CalcTextToFloat(c.text, c.separator), c.value) << c.text;
}

// The typing rules of the edit in data mode: the text, the selection (start from 0, length),
// the character, taken or not.
TEST(CalculatorEdit, TypingRules) {
  const struct {
    const char* text;
    int start, length;
    char ch;
    bool taken;
  } cases[] = {
      {"", 0, 0, '$', true},     {"5", 0, 0, '$', true},     {"$5", 0, 0, '$', false},  {"$5", 0, 1, '$', true},
      {"(5", 1, 0, '$', true},   {"($5", 1, 0, '$', false},  {"($5", 1, 1, '$', false}, {"($5", 1, 2, '$', true},
      {"5", 1, 0, '$', false},   {"", 0, 0, '(', true},      {"(5", 0, 0, '(', false},  {"5", 0, 0, '(', true},
      {"(5", 0, 2, '(', true},   {"5", 1, 0, '(', false},    {"(5", 2, 0, ')', true},   {"(5)", 3, 0, ')', false},
      {"(5", 1, 0, ')', false},  {"(5)", 2, 1, ')', true},   {"12", 1, 0, ',', true},   {"$1", 1, 0, ',', false},
      {"1.2", 3, 0, ',', false}, {"1.2", 1, 0, ',', true},   {"12", 2, 0, '.', true},   {"1.2", 3, 0, '.', false},
      {"", 0, 0, '7', true},     {"$5", 0, 0, '7', false},   {"5", 0, 0, '7', true},    {"$5", 1, 0, '7', true},
      {"($5", 1, 0, '7', false}, {"($5", 3, 0, '7', true},   {"$5", 0, 1, '7', true},   {"5$", 0, 1, '7', false},
      {"(5", 0, 1, '7', true},   {"12", 0, 0, '-', false},   {"12", 0, 0, 'a', false},  {"12", 0, 0, ' ', false},
      {"12", 2, 0, '\b', true},  {"12", 2, 0, '\xC3', true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TCalculatorEdit::AcceptsChar(c.text, c.start, c.length, c.ch), c.taken)
        << "'" << c.text << "' " << c.start << "+" << c.length << " '" << c.ch << "'";
}

class CalculatorEditorTest : public OnEveryBackend<testing_support::EditorHostFixture> {
protected:
  TqvCalculator& Calculator() {
    TqvCalculator& editor = NewEditor<TqvCalculator>(NewColumn());
    edit_ = editor.CalculatorEdit();
    return editor;
  }
  void Focus() {
    // A calculator that closed leaves the window to be activated again.
    host_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
    edit_->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(edit_->hasFocus());
  }
  TCalculatorPopup& Popup() { return *edit_->Popup(); }
  // Keys typed where the user types: into the open calculator, else into the focused field.
  static void Type(const char* keys) {
    for (const char* k = keys; *k; ++k) {
      QWidget* target =
          QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
      ASSERT_TRUE(target);
      if (*k == '\r')
        QTest::keyClick(target, Qt::Key_Return);
      else if (*k == '\x1b')
        QTest::keyClick(target, Qt::Key_Escape);
      else
        QTest::keyClick(target, *k);
    }
  }
  TCalculatorEdit* edit_ = nullptr;
  TFormatSettingsOverride us_{TFormatSettings::UsEnglish()};
};
INSTANTIATE_TEST_SUITE_P(Demo, CalculatorEditorTest, ::testing::ValuesIn({testing_support::ConfigBackends().front()}),
                         testing_support::BackendName);

// Sequences typed into the field and the calculator it opens.
TEST_P(CalculatorEditorTest, SequencesComputeInPlace) {
  struct Case {
    const char* stored;   // loaded before
    const char* keys;     // typed (an operator in the field opens the calculator)
    bool click_outside;   // then a click elsewhere in the window
    const char* shown;    // the field afterwards
    bool open;            // the calculator still open
    const char* message;  // shown on the way, or empty
  };
  const Case cases[] = {
      {"12.5", "*4\r", false, "$50.00", false, ""},
      {"", "5+=", false, "$5.00", false, ""},
      {"", "1/0=", false, "$1.00", false, "Cannot divide by zero."},
      {"", "1/0+", false, "$1.00", true, "Cannot divide by zero."},
      {"7", "+3+\x1b", false, "$7.00", false, ""},
      {"", "5+3", true, "$8.00", false, ""},
      {"", "5+", true, "$5.00", false, ""},
      {"-1234.5", "+1234.5=", false, "$0.00", false, ""},
      {"10", "%", false, "$10.00", true, ""},
      {"2", "*3-1=", false, "$5.00", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " " + c.keys);
    TCapture capture;
    TqvCalculator& editor = Calculator();
    editor.LoadValue(*c.stored ? Variant(std::string(c.stored)) : Variant::Null());
    Focus();
    Type(c.keys);
    if (c.click_outside) {
      ASSERT_TRUE(Popup().isVisible());
      // Through the window system, as a click outside the calculator arrives.
      QTest::mouseClick(host_->windowHandle(), Qt::LeftButton, {}, QPoint(390, 290));
      QApplication::processEvents();
    }
    EXPECT_EQ(edit_->text().toStdString(), c.shown);
    EXPECT_EQ(Popup().isVisible(), c.open);
    EXPECT_EQ(capture.messages.empty() ? std::string() : capture.messages.front(), c.message);
    if (Popup().isVisible()) Popup().close();
  }
}

// The buttons clicked with the mouse: the operation codes of the table, "sqrt" of a negative
// number refused with its message.
TEST_P(CalculatorEditorTest, ButtonsClicked) {
  TCapture capture;
  TqvCalculator& editor = Calculator();
  editor.LoadValue(Variant(std::string("4")));
  Focus();
  Type("*");
  ASSERT_TRUE(Popup().isVisible());
  EXPECT_EQ(Popup().ValueStr(), "4");
  EXPECT_EQ(Popup().PendingOp(), kCalcTimes);
  EXPECT_EQ(Popup().OperationLabel()->text().toStdString(), "*");
  EXPECT_EQ(Popup().Button(kCalcEnter)->text().toStdString(), "=   Enter");
  EXPECT_EQ(Popup().Button(kCalcEnter)->width(), 69);
  for (int code : {kCalcDigit0 + 2, int{kCalcDecimal}, kCalcDigit0 + 5, int{kCalcMemPlus}})
    QTest::mouseClick(Popup().Button(code), Qt::LeftButton);
  EXPECT_EQ(Popup().ValueStr(), "2.5");
  EXPECT_EQ(Popup().MemoryLabel()->text().toStdString(), "M 2.5");
  for (int code : {kCalcPlusMinus, kCalcSqrt}) QTest::mouseClick(Popup().Button(code), Qt::LeftButton);
  ASSERT_EQ(capture.messages.size(), 1u);
  EXPECT_EQ(capture.messages[0], "That was an invalid operation.");
  EXPECT_TRUE(Popup().isVisible());
  for (int code : {kCalcMemRecall, kCalcEnter}) QTest::mouseClick(Popup().Button(code), Qt::LeftButton);
  EXPECT_FALSE(Popup().isVisible());
  EXPECT_EQ(edit_->text().toStdString(), "$10.00");
  EXPECT_EQ(editor.GetDataValue(), "10");
  EXPECT_TRUE(edit_->hasFocus());
}

// Negative amounts are typed in parentheses; "-" opens the calculator instead of going in.
TEST_P(CalculatorEditorTest, NegativeAmountsInParentheses) {
  TqvCalculator& editor = Calculator();
  Focus();
  Type("($1,234.50)");
  EXPECT_EQ(edit_->text().toStdString(), "($1,234.50)");
  EXPECT_EQ(editor.GetDataValue(), "-1234.5");
  Type("-");
  EXPECT_EQ(edit_->text().toStdString(), "($1,234.50)");
  ASSERT_TRUE(Popup().isVisible());
  EXPECT_EQ(Popup().PendingOp(), kCalcMinus);
  Type("\x1b");
  EXPECT_FALSE(Popup().isVisible());
  EXPECT_EQ(editor.GetDataValue(), "-1234.5");
  EXPECT_EQ(editor.GetDisplayValue(std::string("-1234.5")), "($1,234.50)");
}

// The calculator opens at the point asked for, moved up above the field and left to the
// field's right edge where it would pass the bottom or the right of the screen.
TEST_P(CalculatorEditorTest, TheCalculatorStaysOnTheScreen) {
  Calculator();
  int width = 0, height = 0;
  GetScreenSize(width, height);
  ASSERT_GT(width, 400);
  ASSERT_GT(height, 400);
  const int w = TCalculatorPopup::kWidth, h = TCalculatorPopup::kHeight;
  const struct {
    QPoint asked, placed;
  } cases[] = {
      {{100, 100}, {100, 100}},
      {{width - 20, 100}, {width - 20 + edit_->width() - w, 100}},
      {{100, height - 20}, {100, height - 20 - h - edit_->height()}},
  };
  for (const auto& c : cases) {
    edit_->DropDown(c.asked);
    EXPECT_EQ(Popup().pos(), c.placed) << c.asked.x() << "," << c.asked.y();
    EXPECT_EQ(Popup().size(), QSize(w, h));
    Popup().close();
  }
}

// The left edge of the darkest drawing of `text` in a cell 200 pixels wide.
int InkLeft(TqvCalculator& editor, const std::string& text) {
  QImage image(200, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    editor.DrawCellText(painter, TRect{0, 0, 200, 20}, 2, 2, text, editor.AlignmentFlags());
  }
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 128) return x;
  return -1;
}

// In query mode a criterion is typed with its operator, kept whole and drawn left-aligned.
TEST_P(CalculatorEditorTest, QueryCriteriaAsTypedAndLeftAligned) {
  TqvCalculator& editor = Calculator();
  EXPECT_GT(InkLeft(editor, "$1.00"), 100);
  editor.SetValidate(false);
  Focus();
  Type(">1000");
  EXPECT_FALSE(Popup().isVisible());
  EXPECT_EQ(editor.GetQueryText(kQueryEqual), ">1000");
  EXPECT_EQ(editor.GetDisplayValue(std::string(">1000")), ">1000");
  const int left = InkLeft(editor, ">1000");
  EXPECT_GE(left, 0);
  EXPECT_LT(left, 20);
  const std::string long_criterion = ">" + std::string(300, '9');
  edit_->setText(QString::fromStdString(long_criterion));
  EXPECT_EQ(editor.GetQueryText(kQueryEqual), long_criterion);
}

// In a shown grid: an amount typed into a cell, "*" and 4 typed into the calculator that opens,
// Enter there and Enter in the cell store the product in the record.
class CalculatorInGridTest : public OnEveryBackend<testing_support::FieldEditorFixture> {
protected:
  TFormatSettingsOverride us_{TFormatSettings::UsEnglish()};
};
INSTANTIATE_TEST_SUITE_P(Demo, CalculatorInGridTest, ::testing::ValuesIn({testing_support::ConfigBackends().front()}),
                         testing_support::BackendName);

TEST_P(CalculatorInGridTest, TheCellComputesInPlace) {
  // The Matters grid with its name column as an amount column.
  std::unique_ptr<TGridComponent> component = BuildGridComponent(testing_support::kMattersGrid);
  ASSERT_TRUE(component);
  for (int i = 0; i < component->GetRelatedCount(); ++i)
    if (auto* column = dynamic_cast<TColumnComponent*>(component->GetRelated(i));
        column && column->SourceColumnName() == "matter_name")
      column->editControl_ = "calculator";
  TGridManager& grid = MakeGrid(std::move(component));
  grid.CanAdd = grid.CanUpdate = grid.CanFind = grid.CanDelete = true;
  grid.SetDatasetKey(testing_support::kMattersDataSet);
  grid.ActivateDataset(gmBrowse);
  Show(grid);
  const int c = grid.GetColumnIndex("matter_name");
  ASSERT_GE(c, 0);
  grid.SelectColumn(c + grid.IndicatorOffset);
  grid.SetCurrentRecord(0);
  QTest::keyClicks(&grid, "12.5");
  auto* editor = dynamic_cast<TqvCalculator*>(EditorAt(grid, c));
  ASSERT_TRUE(editor);
  ASSERT_TRUE(grid.Editing());
  TCalculatorEdit* edit = editor->CalculatorEdit();
  ASSERT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->text().toStdString(), "12.5");
  QTest::keyClick(edit, '*');
  ASSERT_TRUE(edit->Popup()->isVisible());
  QTest::keyClick(QApplication::activePopupWidget(), '4');
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
  EXPECT_FALSE(edit->Popup()->isVisible());
  EXPECT_EQ(edit->text().toStdString(), "$50.00");
  ASSERT_TRUE(edit->hasFocus());
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(grid.GetAsString(c, 0), "50");
}

}  // namespace
}  // namespace qv
