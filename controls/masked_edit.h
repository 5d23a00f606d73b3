#pragma once
// The masked-edit behaviour of a line edit: an edit mask (controls/edit_mask.h) put into a
// QLineEdit as its Qt input mask, and the edit text read and written one character per mask
// position, empty positions showing the mask's blank. The mask, octal and phone edits share it.

#include <QLineEdit>
#include <string>

#include "controls/edit_mask.h"

namespace qv {

class TMaskedEdit {
public:
  explicit TMaskedEdit(QLineEdit& edit) : edit_(edit) {}

  // The mask (as given) and its parse.
  const std::string& EditMask() const { return mask_text_; }
  const TEditMask& Mask() const { return mask_; }
  // Sets the mask; the edit keeps the characters it can (a mask without positions: plain text).
  void SetEditMask(const std::string& mask);
  // The edit text: one character per mask position, the blank where a position is empty; the
  // plain text without a mask.
  std::u32string EditText() const;
  // Puts an edit text in position by position; characters a position cannot take, blanks and
  // spaces leave it empty. The edit's textChanged follows once when `notify`.
  void SetEditText(const std::u32string& text, bool notify = true);
  void SetEditText(const std::string& text, bool notify = true) { SetEditText(ToCodePoints(text), notify); }
  // The first required position left empty (-1: none).
  int FirstEmptyRequired() const { return mask_.Empty() ? -1 : mask_.FirstEmptyRequired(EditText()); }
  // The characters of the data positions, empty ones as spaces, trimmed (the plain text
  // trimmed without a mask).
  std::string EnteredCharacters() const;

private:
  QLineEdit& edit_;
  std::string mask_text_;
  TEditMask mask_{""};
};

}  // namespace qv
