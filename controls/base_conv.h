#pragma once
// Whole numbers written in a radix with a fixed number of digits, and TBaseEdit, the masked edit
// that takes them: its mask has DigitCount optional positions, its keys are the radix's digits,
// and leaving it rewrites its text with all its digits. TOctalEdit is the three-digit octal one.

#include <cstdint>
#include <string>

#include "controls/masked_edit.h"
#include "controls/qv_edit.h"

namespace qv {

// `value` in `radix` (2..16) with `digit_count` digits ("0123456789ABCDEF"), leading zeros
// written with `pad_zeros` and left out without (0 then gives ""), `prefix` before them, cut to
// 20 characters. The value must lie in 0 .. radix^digit_count - 1; any other gives "".
std::string IntToRadixText(std::int64_t value, bool pad_zeros, int digit_count, const std::string& prefix, int radix);
// The number of the characters "0"-"9" and "A"-"F" of `text` read in `radix` (other characters
// are left out; with `pad_zeros` a shorter text counts as led by zeros). Raises EConvertError
// when the number passes the 32-bit range.
std::int32_t RadixTextToInt(const std::string& text, bool pad_zeros, int digit_count, int radix);

class TBaseEdit : public TOurEdit {
public:
  // The settings are fixed when the edit is made (`prefix`: at most eight characters, of which
  // five go into the mask).
  TBaseEdit(TQvBaseControl* owner, int radix, int digit_count, bool pad_zeros, const std::string& prefix);

  int Radix() const { return radix_; }
  int DigitCount() const { return digit_count_; }
  bool PadZeros() const { return pad_zeros_; }
  const std::string& Prefix() const { return prefix_; }
  TMaskedEdit& Masked() { return masked_; }
  // Whether the edit holds no digit.
  bool IsEmpty() const;
  // RadixTextToInt of the edit's text.
  std::int32_t GetRadixValue() const;
  // The text of `value` with the edit's settings and no prefix.
  void SetRadixValue(std::int32_t value);
  // Whether the character may be typed: the radix's digits (and "A"-"F" above radix 10).
  bool IsRadixKey(QChar ch) const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  int radix_;
  int digit_count_;
  bool pad_zeros_;
  std::string prefix_;
  TMaskedEdit masked_{*this};
};

class TOctalEdit : public TBaseEdit {
public:
  explicit TOctalEdit(TQvBaseControl* owner) : TBaseEdit(owner, 8, 3, true, "") {}
};

}  // namespace qv
