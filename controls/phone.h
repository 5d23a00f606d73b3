#pragma once
// TPhoneEdit: the masked button edit of phone columns. It turns phone numbers typed in many
// forms (keypad letters, a leading trunk digit, separators, an extension) into the number's
// digits, lays them out by a phone format, checks that a number is complete, lets numbers that
// begin with "+" through as typed, and dials the number from its button.

#include <functional>
#include <string>

#include "controls/mask_edit_btn.h"

namespace qv {

// The phone format of an edit that names none.
inline constexpr char kDefaultPhoneFormat[] = "(000) AAA-AAAA aaaaa;1;_";

// Reads a phone number (see TPhoneEdit::ParsePhoneNumber) by the phone format `format`, which
// must not be empty.
bool ParsePhoneText(std::string& text, std::string& number_digits, bool check, bool drop_tail,
                    const std::string& format, std::string& message);

// The telephony dialler: the number, the application name, the called party and the comment.
using TPhoneDialler = std::function<void(const std::string& number, const std::string& application,
                                         const std::string& called_party, const std::string& comment)>;
// Replaces the dialler (empty: the telephony service's DialPhoneNumber); answers the one before.
TPhoneDialler SetPhoneDialler(TPhoneDialler dialler);
// Hands a call to the dialler.
void DialPhone(const std::string& number, const std::string& application, const std::string& called_party,
               const std::string& comment);

class TPhoneEdit : public TMaskEditWithBtn {
public:
  TPhoneEdit(TQvBaseControl* owner, TQvConfiguration* configuration);

  // The digits last put in.
  const std::string& StoredDigits() const { return stored_digits_; }
  const std::string& PhoneFormat() const { return phone_format_; }
  // Whether a number must be complete (on in data entry).
  bool CheckComplete() const { return check_complete_; }

  // Reads `text` (trimmed) as a phone number. Empty texts, "NULL" without `check`, texts
  // beginning with "EXT" (longer than two characters) or "X" stay as they are; a text beginning
  // with "+" is its own number. Otherwise up to ten digits are collected (leading "0" and "1"
  // skipped, blanks, "(", ")", "-" and "." skipped, keypad letters as their digits), a blank
  // after seven digits or the tenth digit ending the number and leaving the rest as its tail,
  // which is appended to the digits unless `drop_tail`. Any other character fails with
  // `message` naming it. With `check` the text becomes the number laid out by the format in
  // full and a number with a position left empty before a literal fails ("The phone number
  // entered is not complete"); without, the text is the number laid out up to its end. An
  // empty `format` means PhoneFormat.
  bool ParsePhoneNumber(std::string& text, std::string& number_digits, bool check, bool drop_tail,
                        const std::string& format, std::string& message) const;
  // Takes the format (empty: the default; without `check` every position optional) and makes
  // it the edit's mask without saved literals. Raises "The specified format: <format> is not
  // valid." for a format the edit cannot take.
  void SetPhoneFormat(const std::string& format, bool check);
  // The number's digits of `text` (the tail kept).
  std::string PhoneDigits(const std::string& text) const;
  // Puts a value in: its digits laid out by the format; a number beginning with "+" (and a text
  // that is no number) without a mask.
  void SetPhoneValue(const std::string& text);
  // The edit's own check of its edit text against the mask when numbers must be complete
  // ("The value entered does not conform to the control format").
  bool CheckMaskEntry(const std::string& edit_text, std::string& message) const;
  // The check on leaving: an empty or unmodified edit passes; otherwise the mask and the number
  // are checked, and a failure is shown (with `show_error`) and the trimmed text put back.
  bool ValidatePhone(bool show_error);
  // Dials the number of the edit with the record names of its field editor's grid.
  void DropDown(const QPoint& screen_point) override;

protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  // The edit's mask for a format: its literal-saving field set to "0".
  static std::string EditMaskOf(const std::string& format);
  void ApplyMask(const std::string& mask, const std::string& format);

  std::string stored_digits_;
  std::string phone_format_ = kDefaultPhoneFormat;
  bool check_complete_ = true;
};

}  // namespace qv
