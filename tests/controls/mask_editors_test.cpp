// The edit-mask engine and its text functions, and the mask, octal and phone editors: the
// engine as tables under pinned separators, the editors typed into as a person does in an
// active window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "controls/base_conv.h"
#include "controls/beep.h"
#include "controls/edit_mask.h"
#include "controls/mask_text.h"
#include "controls/phone.h"
#include "controls/qv_mask.h"
#include "controls/qv_octal.h"
#include "controls/qv_phone.h"
#include "foundation/modal_message.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "tests/controls/field_editor_fixture.h"

namespace qv {
namespace {

using testing_support::EditorHostFixture;

// Date separator "." and time separator "-", so that "/" and ":" show their locale form.
TFormatSettings PinnedSeparators() {
  TFormatSettings settings = TFormatSettings::UsEnglish();
  settings.DateSeparator = '.';
  settings.TimeSeparator = '-';
  return settings;
}

TEST(EditMaskTest, FormatsByMask) {
  const TFormatSettingsOverride pinned(PinnedSeparators());
  struct Case {
    const char* mask;
    const char* value;
    char32_t blank;
    const char* expected;
  };
  const Case cases[] = {
      {"!99999;1;_", "123", U'_', "__123"},
      {"!99999;1;_", "123", U' ', "  123"},
      {"(999) 999-9999;1;_", "5551234", U' ', "(555) 123-4   "},
      {"99/99/9999;1;_", "01022020", U'_', "01.02.2020"},
      {"99:99", "1230", U'_', "12-30"},
      {"\\A99\\;9", "123", U'_', "A12;3"},
      {">LL<ll<>cc", "abcdef", U'_', "abcdef"},
      {"99", "1234", U'_', "1234"},
      {"!(99)", "1234", U'_', "12(34)"},
      {"", "abc", U'_', "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " / " + c.value);
    EXPECT_EQ(MaskDoFormatText(c.mask, c.value, c.blank), c.expected);
  }
  EXPECT_TRUE(MaskGetMaskSave("999"));
  EXPECT_TRUE(MaskGetMaskSave("999;1;_"));
  EXPECT_FALSE(MaskGetMaskSave("999;0;_"));
}

TEST(EditMaskTest, ParsesPositionsCheckAndQtMask) {
  const TFormatSettingsOverride pinned(PinnedSeparators());
  const TEditMask mask("!>L0<l\\9c/;1;*");
  EXPECT_TRUE(mask.RightAligned());
  EXPECT_TRUE(mask.Valid());
  EXPECT_EQ(mask.Blank(), U'*');
  EXPECT_EQ(mask.Size(), 6u);
  EXPECT_EQ(mask.QtInputMask(), ">A9<a\\9x\\.;*");
  EXPECT_TRUE(mask.Accepts(0, U'q'));
  EXPECT_FALSE(mask.Accepts(1, U'q'));
  EXPECT_FALSE(mask.Accepts(3, U'9'));
  EXPECT_EQ(mask.FirstEmptyRequired(U"A*b9*."), 1);
  EXPECT_EQ(mask.FirstEmptyRequired(U"A1*9*."), -1);
  EXPECT_EQ(mask.DataCharacters(U"A1*9x."), U"A1 x");
  EXPECT_EQ(TEditMask("99;0").QtInputMask(), "00;_");
  EXPECT_EQ(TEditMask(";1;_").QtInputMask(), "");
  for (const char* bad : {"99\\", "99;1;\x01", "9\x02"}) EXPECT_FALSE(TEditMask(bad).Valid()) << bad;
}

TEST(EditMaskTest, MaskTextFunctions) {
  const TFormatSettingsOverride pinned(PinnedSeparators());
  const std::string phone = "(999) 999-9999;1;_";
  EXPECT_EQ(StripMaskLiterals(phone, "(555) 123-4567"), "5551234567");
  EXPECT_EQ(StripMaskLiterals("#99", "-+12"), "12");
  EXPECT_EQ(StripMaskLiterals("C-9", "a-1"), "a-1");
  EXPECT_EQ(StripMaskLiterals("99/99", "12.34"), "1234");
  // A stored value that holds the literals loads as the bare characters do.
  EXPECT_EQ(ReformatMaskText(phone, "(555) 123-4567"), "(555) 123-4567");
  EXPECT_EQ(ReformatMaskText(phone, "5551234567"), "(555) 123-4567");
  EXPECT_EQ(ReformatMaskText("!99999;1;_", "123"), "  123");

  struct Unsaved {
    const char* mask;
    const char* expected;
  };
  for (const Unsaved& c : {Unsaved{"999", "999;0"}, Unsaved{"999;1", "999;0"}, Unsaved{"999;1;_", "999;0;_"},
                           Unsaved{" 999 ; 1 ; _ ", "999;0;_"}, Unsaved{"9;1;_;x", "9;0;_;x"}})
    EXPECT_EQ(UnsavedMask(c.mask), c.expected) << c.mask;

  EXPECT_TRUE(MaskSavesLiterals("999"));
  EXPECT_TRUE(MaskSavesLiterals("999;1;_"));
  EXPECT_FALSE(MaskSavesLiterals("999;0;_"));
  EXPECT_FALSE(MaskSavesLiterals("999;0"));

  EXPECT_EQ(FormatMaskTextPartial(phone, "555"), "(555) ");
  EXPECT_EQ(FormatMaskTextFull(phone, "555"), "(555)    -    ");
  EXPECT_EQ(FormatMaskTextPartial(phone, "5551234567"), "(555) 123-4567");
  // Placed from the right, the typed characters are handed on, not the empty positions.
  EXPECT_EQ(FormatMaskTextPartial("!99999;1;_", "12"), "12");
  EXPECT_EQ(FormatMaskTextPartial("!(999) 999;1;_", "1234"), "1) 234");
  EXPECT_EQ(FormatMaskTextPartial("!99999;1;_", ""), "");

  EXPECT_EQ(OptionalMask("(000) \\AAA-0CL;1;_0A"), "(999) \\Aaa-9cl;1;_0A");
}

// --- Phone numbers -----------------------------------------------------------------------------

TEST(PhoneNumberTest, ParsesTypedForms) {
  struct Case {
    const char* typed;
    bool check;
    bool drop_tail;
    bool ok;
    const char* text;
    const char* digits;
  };
  const Case cases[] = {
      {"1-800-FLOWERS", true, false, true, "(800) 356-9377", "8003569377"},
      {"555 1234 22", false, false, true, "(555) 123-422", "555123422"},
      {"555 1234 22", false, true, true, "(555) 123-4", "5551234"},
      {"(212) 555.1234 x12", true, false, true, "(212) 555-1234 x12", "2125551234x12"},
      {"+44 20 7946 0958", true, false, true, "+44 20 7946 0958", "+44 20 7946 0958"},
      {"  EXT 22 ", true, false, true, "EXT 22", "EXT 22"},
      {"x22", true, false, true, "x22", "x22"},
      {"NULL", false, false, true, "NULL", "NULL"},
      {"212555", true, false, true, "(212) 555-", "212555"},
      {"2125", true, false, false, "(212) 5  -", "2125"},
      {"", true, false, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string text = c.typed, digits, message;
    EXPECT_EQ(ParsePhoneText(text, digits, c.check, c.drop_tail, kDefaultPhoneFormat, message), c.ok);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(digits, c.digits);
    EXPECT_EQ(message, c.ok ? "" : "The phone number entered is not complete");
  }
}

// A character that is no digit, separator or keypad letter stops the reading; the message names
// it as it was typed.
TEST(PhoneNumberTest, TheInvalidSymbolIsNamedAsTyped) {
  struct Case {
    const char* typed;
    const char* symbol;
  };
  const Case cases[] = {{"555#1234", "#"}, {"555z234", "z"}, {"555Z234", "Z"}, {"212 q55 1234", "q"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string text = c.typed, digits, message;
    EXPECT_FALSE(ParsePhoneText(text, digits, true, false, kDefaultPhoneFormat, message));
    EXPECT_EQ(message, std::string(c.symbol) +
                           " is an invalid symbol to use in a phone number. Please re-enter the phone number.");
    EXPECT_EQ(text, c.typed);
  }
}

TEST(RadixTextTest, ConvertsBothWays) {
  EXPECT_EQ(IntToRadixText(493, true, 3, "", 8), "755");
  EXPECT_EQ(IntToRadixText(7, true, 3, "", 8), "007");
  EXPECT_EQ(IntToRadixText(7, false, 3, "", 8), "7");
  EXPECT_EQ(IntToRadixText(0, false, 3, "", 8), "");
  EXPECT_EQ(IntToRadixText(255, true, 2, "0x", 16), "0xFF");
  EXPECT_EQ(IntToRadixText(512, true, 3, "", 8), "");
  EXPECT_EQ(IntToRadixText(-1, true, 3, "", 8), "");
  EXPECT_EQ(RadixTextToInt("755", true, 3, 8), 493);
  EXPECT_EQ(RadixTextToInt("7__", true, 3, 8), 7);
  EXPECT_EQ(RadixTextToInt("0xFF", false, 2, 16), 255);
  EXPECT_THROW(RadixTextToInt("FFFFFFFFFF", false, 2, 16), EConvertError);
}

// --- The editors -------------------------------------------------------------------------------

// Records the message boxes shown while it lives.
class TMessageLog {
public:
  TMessageLog() {
    TModalMessageHandlers handlers;
    handlers.MessageDlg = [this](const std::string& text, TMsgDlgType, TMsgDlgButtons, int) {
      texts.push_back(text);
      return static_cast<int>(mrOk);
    };
    handlers.ShowMessage = [this](const std::string& text) { texts.push_back(text); };
    saved_ = SetModalMessageHandlers(handlers);
  }
  ~TMessageLog() { SetModalMessageHandlers(saved_); }
  std::vector<std::string> texts;

private:
  TModalMessageHandlers saved_;
};

class MaskEditorsTest : public testing_support::OnEveryBackend<EditorHostFixture> {
protected:
  TColumnComponent& MaskColumn(const std::string& format) {
    TColumnComponent& column = NewColumn();
    column.SetFormat(format);
    return column;
  }
  // Gives the edit the focus with the cursor at `position`.
  static void FocusAt(QLineEdit* edit, int position) {
    edit->setFocus();
    QApplication::processEvents();
    edit->setCursorPosition(position);
  }
  // Moves the focus to the host window's other widget and lets a refused exit come back.
  void LeaveField() {
    if (!other_) {
      other_ = new QLineEdit(host_.get());
      other_->setGeometry(220, 10, 100, 24);
      other_->show();
    }
    other_->setFocus();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  QLineEdit* other_ = nullptr;
  TFormatSettingsOverride pinned_{PinnedSeparators()};
};
INSTANTIATE_TEST_SUITE_P(Demo, MaskEditorsTest, ::testing::ValuesIn({testing_support::ConfigBackends().front()}),
                         testing_support::BackendName);

// Stored values with and without literals, by the mask's second field, and right alignment.
TEST_P(MaskEditorsTest, MaskEditorStoresByLiteralField) {
  struct Case {
    const char* mask;
    const char* load;
    const char* edit_text;
    const char* stored;
  };
  const Case cases[] = {
      {"!99999;1;_", "123", "__123", "  123"},
      {"(999) 999-9999;0;_", "(555) 123-4567", "(555) 123-4567", "5551234567"},
      {"(999) 999-9999;1;_", "5551234567", "(555) 123-4567", "(555) 123-4567"},
      {"(999) 999-9999;1;_", "555", "(555) ___-____", "(555)    -    "},
      {"(999) 999-9999;1;_", "", "(___) ___-____", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " / " + c.load);
    TQvMaskEdit& editor = NewEditor<TQvMaskEdit>(MaskColumn(c.mask));
    editor.LoadValue(Variant(std::string(c.load)));
    EXPECT_EQ(editor.InnerEdit()->displayText().toStdString(), c.edit_text);
    EXPECT_EQ(editor.GetDataValue(), c.stored);
    EXPECT_FALSE(editor.GetModified());
  }
  TQvMaskEdit& editor = NewEditor<TQvMaskEdit>(MaskColumn("!99999;1;_"));
  EXPECT_EQ(editor.GetDisplayValue("123"), "  123");
}

// A partly filled entry is refused on leaving with the message and the focus comes back; an
// untouched or cleared field passes; Escape restores the entry text before the grid sees it.
TEST_P(MaskEditorsTest, MaskEditorRefusesPartialEntryAndEscapeRestores) {
  TMessageLog messages;
  TQvMaskEdit& editor = NewEditor<TQvMaskEdit>(MaskColumn("(000) 000-0000;1;_"));
  QLineEdit* edit = editor.InnerEdit();
  editor.LoadValue(Variant(std::string("2125551234")));
  FocusAt(edit, 0);
  LeaveField();
  EXPECT_TRUE(messages.texts.empty());

  FocusAt(edit, 0);
  QTest::keyClicks(edit, "555");
  EXPECT_EQ(edit->displayText(), "(555) 555-1234");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(edit->displayText(), "(212) 555-1234");

  edit->clear();
  edit->setModified(true);
  LeaveField();
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_FALSE(editor.ExitFailed());

  FocusAt(edit, 0);
  QTest::keyClicks(edit, "555");
  LeaveField();
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Invalid input value.  Use escape key to abandon changes");
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_TRUE(editor.GetModified());
}

// A format change moves the edit to the new mask; the next switch to query mode rebuilds the
// mask from the format the editor was made with, every position optional, and a partial entry
// is handed on with its literals.
TEST_P(MaskEditorsTest, MaskEditorFormatChangeAndQueryMode) {
  TColumnComponent& column = MaskColumn("(000) 000-0000;1;_");
  TQvMaskEdit& editor = NewEditor<TQvMaskEdit>(column);
  TQvMaskEditControl* control = editor.MaskControl();
  ASSERT_TRUE(control);
  editor.SetFormat("00-00;1;_");
  EXPECT_EQ(control->CurrentMask(), "00-00;1;_");
  EXPECT_EQ(editor.ColumnMask(), "(000) 000-0000;1;_");
  editor.SetValidate(false);
  EXPECT_EQ(control->CurrentMask(), "(999) 999-9999;1;_");
  FocusAt(control, 0);
  QTest::keyClicks(control, "555");
  EXPECT_EQ(editor.GetQueryText(kQueryEqual), "(555)");
  editor.SetValidate(true);
  EXPECT_EQ(control->CurrentMask(), "(000) 000-0000;1;_");
}

// Right-aligned in query mode: the typed characters are the criterion.
TEST_P(MaskEditorsTest, RightAlignedQueryEntryKeepsTypedCharacters) {
  TQvMaskEdit& editor = NewEditor<TQvMaskEdit>(MaskColumn("!00000;1;_"));
  editor.SetValidate(false);
  FocusAt(editor.InnerEdit(), 0);
  QTest::keyClicks(editor.InnerEdit(), "12");
  EXPECT_EQ(editor.GetQueryText(kQueryEqual), "12");
}

// Octal: 493 shows 755 and 755 stores 493; 7 becomes 007 on leaving and stores 7; 8 and 9 are
// refused; an empty value stays empty; values that are no octal number show as they are.
TEST_P(MaskEditorsTest, OctalEditorShowsAndTakesOctalDigits) {
  TQvOctal& editor = NewEditor<TQvOctal>(NewColumn());
  TOctalEdit* edit = editor.OctalEdit();
  ASSERT_TRUE(edit);
  editor.LoadValue(Variant(std::string("493")));
  EXPECT_EQ(edit->displayText(), "755");
  EXPECT_EQ(editor.GetDataValue(), "493");

  editor.LoadValue(Variant(std::string()));
  EXPECT_EQ(edit->displayText(), "___");
  EXPECT_EQ(editor.GetDataValue(), "");
  EXPECT_FALSE(editor.GetModified());

  FocusAt(edit, 0);
  QTest::keyClicks(edit, "7");
  QTest::keyClicks(edit, "89");
  EXPECT_EQ(edit->displayText(), "7__");
  LeaveField();
  EXPECT_EQ(edit->displayText(), "007");
  EXPECT_EQ(editor.GetDataValue(), "7");

  FocusAt(edit, 0);
  QTest::keyClicks(edit, "755");
  EXPECT_EQ(editor.GetDataValue(), "493");

  struct Shown {
    const char* stored;
    const char* shown;
  };
  for (const Shown& c : {Shown{"493", "755"}, Shown{"0", "000"}, Shown{"", ""}, Shown{"600", "600"}, Shown{"-1", "-1"}})
    EXPECT_EQ(editor.GetDisplayValue(c.stored), c.shown) << c.stored;
  EXPECT_THROW(editor.LoadValue(Variant(std::string("600"))), EConvertError);
  EXPECT_THROW(editor.LoadValue(Variant(std::string("abc"))), EConvertError);
  editor.SetValidate(false);
  EXPECT_EQ(editor.GetDisplayValue("493"), "493");
}

// A paste goes through the octal edit's filter as typing does: a text with anything but octal
// digits is refused whole with a beep, and the value before stays.
TEST_P(MaskEditorsTest, OctalPasteTakesOnlyOctalDigits) {
  struct Case {
    const char* pasted;
    const char* shown;
    const char* stored;
    int beeps;
  };
  const Case cases[] = {
      {"99", "755", "493", 1},  {"8", "755", "493", 1}, {"7a", "755", "493", 1},
      {"1 9", "755", "493", 1}, {"12", "12_", "10", 0}, {"644", "644", "420", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    int beeps = 0;
    const auto saved = SetBeepHook([&beeps] { ++beeps; });
    TQvOctal& editor = NewEditor<TQvOctal>(NewColumn());
    TOctalEdit* edit = editor.OctalEdit();
    ASSERT_TRUE(edit);
    editor.LoadValue(Variant(std::string("493")));
    FocusAt(edit, 0);
    edit->selectAll();
    QApplication::clipboard()->setText(c.pasted);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    SetBeepHook(saved);
    EXPECT_EQ(edit->displayText(), c.shown);
    EXPECT_EQ(editor.GetDataValue(), c.stored);
    EXPECT_EQ(beeps, c.beeps);
  }
}

// Loading a value is no step the user can undo: Ctrl+Z right after a load, and after a key
// typed and undone, leaves the loaded text in every masked editor.
TEST_P(MaskEditorsTest, UndoNeverGoesBehindALoad) {
  struct Case {
    const char* kind;
    const char* format;
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"mask", "(000) 000-0000;1;_", "2125551234", "(212) 555-1234"},
      {"mask", "(999) 999-9999;1;_", "555", "(555) ___-____"},
      {"mask", "!99999;1;_", "123", "__123"},
      {"mask", "00-00-0000;1;_", "12252024", "12-25-2024"},
      {"octal", "", "493", "755"},
      {"octal", "", "7", "007"},
      {"phone", "", "2125551234", "(212) 555-1234 _____"},
      {"phone", "", "(312) 555-1037", "(312) 555-1037 _____"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.format + " " + c.stored);
    TColumnComponent& column = MaskColumn(c.format);
    TQvBaseControl* editor = nullptr;
    if (std::string(c.kind) == "mask")
      editor = &NewEditor<TQvMaskEdit>(column);
    else if (std::string(c.kind) == "octal")
      editor = &NewEditor<TQvOctal>(column);
    else
      editor = &NewEditor<TQvPhone>(column);
    QLineEdit* edit = editor->InnerEdit();
    ASSERT_TRUE(edit);
    editor->LoadValue(Variant(std::string(c.stored)));
    ASSERT_EQ(edit->displayText(), c.shown);
    EXPECT_FALSE(edit->isUndoAvailable());
    FocusAt(edit, 0);
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->displayText(), c.shown);
    FocusAt(edit, 0);
    QTest::keyClick(edit, '6');
    EXPECT_NE(edit->displayText(), c.shown);
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->displayText(), c.shown);
  }
}

// A grid cell of an octal column shows its octal text before the editor was used.
TEST_P(MaskEditorsTest, OctalDisplayWithoutInnerControl) {
  TColumnComponent& column = NewColumn();
  TQvOctal editor(&column, &Session());
  EXPECT_FALSE(editor.HasInnerControl());
  EXPECT_EQ(editor.GetDisplayValue("8"), "010");
}

// The phone editor typed into: stored values by format, "+" numbers typed without a mask,
// Delete emptying the field, the three messages on leaving.
TEST_P(MaskEditorsTest, PhoneEditorStoresChecksAndDeletes) {
  TMessageLog messages;
  TQvPhone& editor = NewEditor<TQvPhone>(NewColumn());
  TPhoneEdit* edit = editor.PhoneEdit();
  ASSERT_TRUE(edit);
  EXPECT_EQ(editor.GetDisplayValue("2125551234"), "(212) 555-1234");
  editor.LoadValue(Variant(std::string("2125551234")));
  EXPECT_EQ(edit->displayText(), "(212) 555-1234 _____");
  EXPECT_EQ(editor.GetDataValue(), "(212) 555-1234");

  FocusAt(edit, 3);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->displayText(), "(___) ___-____ _____");
  EXPECT_EQ(editor.GetDataValue(), "");

  FocusAt(edit, 0);
  QTest::keyClicks(edit, "+44 20 7946");
  EXPECT_EQ(edit->displayText(), "+44 20 7946");
  EXPECT_EQ(editor.GetDataValue(), "+44 20 7946");
  LeaveField();
  EXPECT_TRUE(messages.texts.empty());

  editor.LoadValue(Variant(std::string()));
  FocusAt(edit, 0);
  QTest::keyClicks(edit, "212555");
  LeaveField();
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "The value entered does not conform to the control format");
  EXPECT_TRUE(edit->hasFocus());

  edit->setCursorPosition(10);
  QTest::keyClicks(edit, "Q234");
  LeaveField();
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[1], "Q is an invalid symbol to use in a phone number. Please re-enter the phone number.");
  EXPECT_TRUE(edit->hasFocus());
}

// A letter with no keypad digit, typed into the field, is named as typed when leaving.
TEST_P(MaskEditorsTest, PhoneNamesTheTypedSymbol) {
  TMessageLog messages;
  TQvPhone& editor = NewEditor<TQvPhone>(NewColumn());
  TPhoneEdit* edit = editor.PhoneEdit();
  editor.LoadValue(Variant(std::string()));
  FocusAt(edit, 0);
  QTest::keyClicks(edit, "212555z234");
  LeaveField();
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "z is an invalid symbol to use in a phone number. Please re-enter the phone number.");
  EXPECT_TRUE(edit->hasFocus());
}

TEST_P(MaskEditorsTest, PhoneFormatWithoutLiteralsStoresDigits) {
  TColumnComponent& column = NewColumn();
  column.SetFormat("(000) 000-0000;0;_");
  TQvPhone& editor = NewEditor<TQvPhone>(column);
  editor.LoadValue(Variant(std::string("(212) 555-1234")));
  EXPECT_EQ(editor.InnerEdit()->displayText(), "(212) 555-1234");
  EXPECT_EQ(editor.GetDataValue(), "2125551234");
  TColumnComponent& bad = NewColumn();
  bad.SetFormat("000\t0000");
  TQvPhone phone(&bad, &Session());
  try {
    phone.CreateControl();
    FAIL() << "the format was taken";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The specified format: 000\t0000 is not valid.");
  }
}

// Dialling from the field's button and with Alt+Enter: the dialler gets the parsed number,
// the called party and the comment.
TEST_P(MaskEditorsTest, PhoneDialsWithRecordName) {
  struct Call {
    std::string number, application, party, comment;
  };
  std::vector<Call> calls;
  const TPhoneDialler saved = SetPhoneDialler([&calls](const std::string& number, const std::string& application,
                                                       const std::string& party, const std::string& comment) {
    calls.push_back({number, application, party, comment});
  });
  TQvPhone& editor = NewEditor<TQvPhone>(NewColumn());
  TPhoneEdit* edit = editor.PhoneEdit();
  editor.LoadValue(Variant(std::string("1-800-FLOWERS")));
  edit->ButtonClick();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].number, "(800) 356-9377");
  EXPECT_EQ(calls[0].party, "");
  FocusAt(edit, 0);
  QTest::keyClick(edit, Qt::Key_Return, Qt::AltModifier);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].number, "(800) 356-9377");
  SetPhoneDialler(saved);
}

// The demo's People grid: its phone, badge and file-mode columns get the three editors, and the
// phone button dials the parsed number with the current person's name as the called party (the
// grid is a header grid, so there is no comment).
TEST_P(MaskEditorsTest, PeopleGridColumnsAndDialling) {
  std::vector<std::vector<std::string>> calls;
  const TPhoneDialler saved = SetPhoneDialler([&calls](const std::string& number, const std::string& application,
                                                       const std::string& party, const std::string& comment) {
    calls.push_back({number, application, party, comment});
  });
  TGridManager& grid = OpenGrid(1210, 1211);
  TQvPhone* phone = nullptr;
  int kinds = 0;
  for (int c = 0; c < grid.DisplayColumnListCount(); ++c) {
    TColumnComponent* column = grid.DisplayColumnEntry(c).Column;
    TQvBaseControl* editor = EditorAt(grid, c);
    if (SameText(column->EditControl(), "phone")) phone = dynamic_cast<TQvPhone*>(editor);
    if (SameText(column->EditControl(), "editmask")) kinds += dynamic_cast<TQvMaskEdit*>(editor) ? 1 : 0;
    if (SameText(column->EditControl(), "octal")) kinds += dynamic_cast<TQvOctal*>(editor) ? 1 : 0;
  }
  EXPECT_EQ(kinds, 2);
  ASSERT_TRUE(phone);
  phone->SetGridManager(&grid);
  phone->EnsureInnerControl();
  const std::string name = grid.GetRecordName(grid.GetCurrentRecord());
  EXPECT_FALSE(name.empty());
  phone->LoadValue(Variant(std::string("212 555 1234")));
  phone->PhoneEdit()->ButtonClick();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(grid.IsHeaderGrid());
  EXPECT_EQ(calls[0], (std::vector<std::string>{"(212) 555-1234", "", name, ""}));
  SetPhoneDialler(saved);
}

// The demo's people have whole phone numbers in the format their column declares: a number
// typed over one in its cell is stored whole, without a message, and saved.
TEST_P(MaskEditorsTest, ADemoPhoneEditedInItsCellIsSaved) {
  TMessageLog messages;
  TGridManager& grid = Show(OpenGrid(1210, 1211));
  const int phone = grid.GetColumnIndex("phone");
  const int key = grid.GetColumnIndex("person_key");
  ASSERT_GE(phone, 0);
  ASSERT_GE(key, 0);
  grid.SetCurrentRecord(0);
  const std::string person = grid.GetAsString(key, 0);
  const std::string shown = grid.GetCellText(phone, 0);
  EXPECT_EQ(shown.size(), 14u) << shown;
  EXPECT_EQ(shown.substr(0, 6), "(312) ") << shown;
  ASSERT_TRUE(grid.SelectColumn(phone + grid.IndicatorOffset));
  QTest::keyClicks(&grid, "3");
  ASSERT_TRUE(grid.Editing());
  QWidget* edit = QApplication::focusWidget();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "125559876");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  ASSERT_FALSE(grid.Editing());
  EXPECT_EQ(grid.GetAsString(phone, 0), "(312) 555-9876");
  ASSERT_TRUE(grid.Commit(true)) << grid.Dataset()->GetRecordMessages(0);
  EXPECT_EQ(grid.Dataset()->Server()->SelectValue("select phone from person where person_key = " + person).ToString(),
            "(312) 555-9876");
  EXPECT_TRUE(messages.texts.empty());
}

}  // namespace
}  // namespace qv
