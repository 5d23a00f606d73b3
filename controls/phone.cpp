/*
 * Turns typed phone text into digits and a laid-out number, and backs a masked edit that shows,
 * checks and dials such numbers. ParsePhoneText does the reading; the edit reaches it through
 * ParsePhoneNumber when a value is put in, on validation and on dialling. The edit works in two
 * states: under the mask derived from phone_format_, or with an empty mask for "+" numbers and
 * texts shown as they are. SetPhoneValue moves between the two in either direction, while typing
 * "+" only drops the mask. Dialling goes through one process-wide dialler, with DialPhoneNumber as
 * the fallback.
 */
#include "controls/phone.h"

#include <QKeyEvent>

#include "controls/base_control.h"
#include "controls/mask_text.h"
#include "foundation/modal_message.h"
#include "grids/grid_manager.h"
#include "grids/notebook_link.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "script/host/standard_unit.h"

namespace qv {

namespace {

constexpr std::size_t kMaxDigits = 10;
constexpr std::size_t kLocalDigits = 7;

// The digit of a keypad letter (upper case); 0 for a character without one (Q and Z have none).
char KeypadDigit(char32_t ch) {
  // One entry per letter from A to Z, indexed by the letter's offset from A, so the string must
  // keep 26 characters; "-" marks a letter without a digit.
  static constexpr char kByLetter[] = "2223334445556667-77888999-";
  if (ch < U'A' || ch > U'Z') return 0;
  const char digit = kByLetter[ch - U'A'];
  return digit == '-' ? 0 : digit;
}

// The function-local static is built on first use, so a dialler can be set during another file's
// static initialisation.
TPhoneDialler& Dialler() {
  static TPhoneDialler dialler;
  return dialler;
}

bool StartsWithText(const std::string& text, std::string_view start) {
  return text.size() >= start.size() && SameText(std::string_view(text).substr(0, start.size()), start);
}

}  // namespace

// On success number_digits holds digits plus any kept tail: "1-800-FLOWERS" skips the leading 1
// and gives 8003569377, and "555-1234 x12" gives "5551234x12", or "5551234" with drop_tail. On an
// invalid character it holds the whole trimmed text, which PhoneDigits relies on because it
// ignores the result.
bool ParsePhoneText(std::string& text, std::string& number_digits, bool check, bool drop_tail,
                    const std::string& format, std::string& message) {
  text = Trim(text);
  number_digits.clear();
  // Texts that are no number to lay out stay as they are (and are their own digits).
  if (text.empty() || (!check && SameText(text, "NULL")) || (text.size() > 2 && StartsWithText(text, "EXT")) ||
      StartsWithText(text, "X") || text.front() == '+') {
    number_digits = text;
    return true;
  }
  const std::u32string chars = ToCodePoints(text);
  std::string digits;
  std::u32string tail;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // Only ASCII is upper-cased: a character such as the dotless i has an ASCII capital and would
    // otherwise pass as a keypad letter.
    const char32_t ch = chars[i] < 0x80 ? static_cast<char32_t>(QChar::toUpper(chars[i])) : chars[i];
    // This test must precede the skipping of separators, or the blank that starts a tail would be
    // swallowed. Blanks at any other count are plain separators, so "555 123 4567" still gives ten
    // digits.
    if (ch == U' ' && digits.size() == kLocalDigits) {
      tail = chars.substr(i + 1);
      break;
    }
    if (digits.empty() && (ch == U'0' || ch == U'1')) continue;
    if (ch == U' ' || ch == U'(' || ch == U')' || ch == U'-' || ch == U'.') continue;
    if (ch >= U'0' && ch <= U'9') {
      digits += static_cast<char>(ch);
    } else if (const char key = KeypadDigit(ch); key != 0) {
      digits += key;
    } else {
      message = FromCodePoints(std::u32string(1, chars[i])) +
                " is an invalid symbol to use in a phone number. Please re-enter the phone number.";
      number_digits = text;
      return false;
    }
    // Whatever follows the tenth digit is taken as the tail unexamined, so characters refused
    // earlier in the text are accepted there.
    if (digits.size() == kMaxDigits) {
      tail = chars.substr(i + 1);
      break;
    }
  }
  number_digits = digits;
  if (!drop_tail) number_digits += Trim(FromCodePoints(tail));
  if (!check) {
    text = FormatMaskTextPartial(format, number_digits);
    return true;
  }
  text = Trim(FormatMaskTextFull(format, number_digits));
  // The partial layout stops where the digits run out and the full one does not, so the two agree
  // only when no position before a later literal was left empty. The text already holds the full
  // layout when this fails.
  if (text == Trim(FormatMaskTextPartial(format, number_digits))) return true;
  message = "The phone number entered is not complete";
  return false;
}

TPhoneDialler SetPhoneDialler(TPhoneDialler dialler) {
  TPhoneDialler previous = std::move(Dialler());
  Dialler() = std::move(dialler);
  return previous;
}

void DialPhone(const std::string& number, const std::string& application, const std::string& called_party,
               const std::string& comment) {
  if (Dialler()) {
    Dialler()(number, application, called_party, comment);
    return;
  }
  DialPhoneNumber(number, application, called_party, comment);
}

// --- TPhoneEdit ---------------------------------------------------------------------------------

TPhoneEdit::TPhoneEdit(TQvBaseControl* owner, TQvConfiguration* configuration)
    : TMaskEditWithBtn(owner, configuration) {
  SetIcon("PHONE");
  ApplyMask(EditMaskOf(phone_format_), phone_format_);
}

// The default format's ";1;_" becomes ";0;_", and a format without ";" gets ";0" appended. Only
// the character after the first ";" is replaced.
std::string TPhoneEdit::EditMaskOf(const std::string& format) {
  const std::size_t at = format.find(';');
  if (at == std::string::npos) return format + ";0";
  // A format that ends at its ";" gives no mask.
  if (at + 1 >= format.size()) return {};
  std::string mask = format;
  mask[at + 1] = '0';
  return mask;
}

void TPhoneEdit::ApplyMask(const std::string& mask, const std::string& format) {
  // Checking before setting leaves the edit's present mask in place when this throws. The mask is
  // what is tested; the format serves only the error text.
  if (!TEditMask(mask).Valid()) throw Exception("The specified format: " + format + " is not valid.");
  Masked().SetEditMask(mask);
}

bool TPhoneEdit::ParsePhoneNumber(std::string& text, std::string& number_digits, bool check, bool drop_tail,
                                  const std::string& format, std::string& message) const {
  return ParsePhoneText(text, number_digits, check, drop_tail, format.empty() ? phone_format_ : format, message);
}

void TPhoneEdit::SetPhoneFormat(const std::string& format, bool check) {
  // Stored ahead of the early return below, so a change of the completeness rule takes effect even
  // when the format stays the same.
  check_complete_ = check;
  std::string result = format.empty() ? std::string(kDefaultPhoneFormat) : format;
  if (!check) result = OptionalMask(result);
  if (result == phone_format_) return;
  // The edit's mask comes first: a format it refuses changes nothing.
  ApplyMask(EditMaskOf(result), format);
  phone_format_ = result;
}

std::string TPhoneEdit::PhoneDigits(const std::string& text) const {
  std::string copy = text, digits, message;
  ParsePhoneNumber(copy, digits, !check_complete_, false, phone_format_, message);
  return digits;
}

void TPhoneEdit::SetPhoneValue(const std::string& text) {
  stored_digits_ = PhoneDigits(text);
  // The first character decides: "+1 555" or "EXT 12" is shown without a mask, while digits
  // followed by a tail still go through it. An empty value also takes the masked path and shows
  // the blank mask.
  const bool number = !stored_digits_.empty() && stored_digits_.front() >= '0' && stored_digits_.front() <= '9';
  if (!stored_digits_.empty() && !number) {
    // "+" numbers, extensions and texts that are no number show as they are.
    Masked().SetEditMask("");
    setText(QString::fromStdString(stored_digits_));
    return;
  }
  const std::string mask = EditMaskOf(phone_format_);
  // An earlier "+" number may have removed the mask, so it is put back before the digits are laid
  // out by it.
  if (Masked().EditMask() != mask) ApplyMask(mask, phone_format_);
  const TEditMask& parsed = Masked().Mask();
  Masked().SetEditText(parsed.Format(ToCodePoints(stored_digits_), parsed.Blank()));
}

bool TPhoneEdit::CheckMaskEntry(const std::string& edit_text, std::string& message) const {
  if (!check_complete_ || (!edit_text.empty() && edit_text.front() == '+')) return true;
  const TEditMask& mask = Masked().Mask();
  if (mask.Empty() || mask.FirstEmptyRequired(ToCodePoints(edit_text)) < 0) return true;
  message = "The value entered does not conform to the control format";
  return false;
}

bool TPhoneEdit::ValidatePhone(bool show_error) {
  const std::string trimmed = Trim(MaskedText());
  if (trimmed.empty() || !isModified()) return true;
  const bool modified = isModified();
  std::string message, text = trimmed, digits;
  const std::string edit_text = Masked().Mask().Empty() ? text : FromCodePoints(Masked().EditText());
  // The mask is checked first and a failure there skips the parse, so the message shown belongs to
  // the first check that failed. The laid-out text is not written back to the edit.
  const bool passed = CheckMaskEntry(edit_text, message) &&
                      ParsePhoneNumber(text, digits, check_complete_, false, phone_format_, message);
  if (!passed) {
    if (show_error) ModalMessageDlg(message, mtError, MsgDlgButton(mbOK));
    const TEditMask& mask = Masked().Mask();
    if (mask.Empty())
      setText(QString::fromStdString(trimmed));
    else
      Masked().SetEditText(mask.Format(ToCodePoints(trimmed), mask.Blank()));
  }
  // Setting a line edit's text clears its modified flag. Without restoring it, the next call would
  // take the refused text for an unmodified one and pass it.
  setModified(modified);
  return passed;
}

void TPhoneEdit::DropDown(const QPoint&) {
  std::string number = Trim(MaskedText()), digits, message;
  // The tail is dropped so that an extension is not dialled; what is passed on is the laid-out
  // text, not the bare digits.
  ParsePhoneNumber(number, digits, check_complete_, true, phone_format_, message);
  std::string party, comment;
  if (auto* editor = dynamic_cast<TQvBaseControl*>(parentWidget())) {
    if (TGridManager* grid = editor->GetGridManager()) {
      const std::string name = grid->GetRecordName(grid->GetCurrentRecord());
      // In a header grid the current record is the party called. In another grid its record name
      // becomes the comment, and the party comes from the linked header grid, staying empty when
      // there is none.
      if (grid->IsHeaderGrid()) {
        party = name;
      } else {
        comment = name;
        TGridManager* header = grid->NotebookLink() ? grid->NotebookLink()->HeaderGrid() : nullptr;
        if (header) party = header->GetRecordName(header->GetCurrentRecord());
      }
    }
  }
  DialPhone(number, "", party, comment);
}

void TPhoneEdit::focusInEvent(QFocusEvent* event) {
  TMaskEditWithBtn::focusInEvent(event);
  // Runs after the base class so that this selection is the one that stays. It selects the single
  // character at index 1, which in the default format is the first digit, just after "(".
  setSelection(1, 1);
}

void TPhoneEdit::keyPressEvent(QKeyEvent* event) {
  if (event->text() == QStringLiteral("+") && !Masked().Mask().Empty() && !isReadOnly()) {
    // An international number is typed freely.
    Masked().SetEditMask("");
    setText(QString());
  }
  TMaskEditWithBtn::keyPressEvent(event);
}

}  // namespace qv
