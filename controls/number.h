#pragma once
// TNumberEdit: the right-aligned edit of the number editor. While data is entered (Numeric)
// it takes only the characters of a number, shows the number through its NumberFormat (a
// FormatFloat pattern, or the standard form), keeps it within the limits of a ValidationRule
// text and hands it on as a stored text with "." as decimal point whatever the locale. With
// Numeric off (query mode) it is a free text box: nothing is filtered or converted.
//
// The format may carry options besides the pattern (looked at in lower case): "s" the standard
// form (FloatToStrF's general or, in currency mode, currency form) with Digits decimals, "d"
// and a digit sets Digits, "ng" writes no thousands separators.

#include <string>

#include "controls/qv_edit.h"

namespace qv {

class TNumberEdit : public TOurEdit {
public:
  // Without limits a number lies within these.
  static constexpr double kDefaultUpperLimit = 2147483647.0;
  static constexpr double kDefaultLowerLimit = -2147483647.0;

  // `owner` may be null (an edit outside a field editor).
  explicit TNumberEdit(TQvBaseControl* owner);

  const std::string& NumberFormat() const { return number_format_; }
  bool Numeric() const { return numeric_; }
  bool Grouping() const { return grouping_; }
  bool StandardForm() const { return standard_form_; }
  bool Percent() const { return percent_; }
  bool Currency() const { return currency_; }
  int Digits() const { return digits_; }
  double UpperLimit() const { return upper_limit_; }
  double LowerLimit() const { return lower_limit_; }
  const std::string& EntryText() const { return entry_text_; }
  char ThousandSep() const { return thousand_sep_; }
  char DecimalSep() const { return decimal_sep_; }

  void SetNumeric(bool on) { numeric_ = on; }
  // Percent mode stores the fraction and shows the hundredfold value with "%".
  void SetPercent(bool on) { percent_ = on; }
  // Stores the mode and takes the locale's separators and currency decimals (no decimals when
  // the mode is off and the owner's data type is an integer type).
  void SetCurrency(bool on);
  // Sets the format (empty: "0") and its options, and re-formats the current text. A pattern
  // that cannot be applied raises "The specified format: <format> is not valid." and the
  // format before stays.
  void SetNumberFormat(const std::string& format);
  // Sets the limits from a ValidationRule text: "high", "low|high", "low|" or "|high" (then
  // -high to high). Parts are read with "." or the locale's decimal separator, a minus sign
  // belonging to the number; a part that is no number is ignored. Limits not in order (also
  // "|-5": -5 is the high bound) raise "Upper limit is less than the lower limit" with both
  // limits reset.
  void SetLimit(const std::string& text);
  void ResetLimits();

  // The number as the edit shows it: clamped into the limits when asked, through the format,
  // without separators under "ng", "%" added in percent mode. A failure of the conversion
  // leaves the text written so far.
  std::string FormatNumber(double value, bool clamp) const;
  // The text of a stored text ("." numbers; fractions in percent mode); query mode: as it is.
  std::string StoredToText(const std::string& stored, bool clamp) const;
  // Shows a stored text, clamped.
  void SetStoredValue(const std::string& stored);
  // The stored text of the edit's text: "." as decimal point, the fraction in percent mode,
  // empty for no number; query mode: the text as it stands.
  std::string GetStoredValue() const;

  // Entering the field: the number in its plain form, all selected.
  void BeginEntry();
  // Leaving the field: the text read strictly (raising that reading's error) and shown through
  // the format again; a text in parentheses is the negative number, whatever the format.
  // Marks the edit modified when the text changed.
  void EndEntry();
  // Whether a character typed at the caret is taken (the digits, Backspace and the number's
  // signs where they may stand).
  bool AcceptsChar(char ch) const;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  // The pattern FormatFloat gets: the format without its "ng" option.
  std::string Pattern() const;

  TQvBaseControl* owner_editor_;
  std::string number_format_;
  bool numeric_ = true;
  bool grouping_ = true;
  bool standard_form_ = false;
  bool percent_ = false;
  bool currency_ = false;
  std::string entry_text_;
  int digits_ = 0;
  char thousand_sep_ = ',';
  char decimal_sep_ = '.';
  double upper_limit_ = kDefaultUpperLimit;
  double lower_limit_ = kDefaultLowerLimit;
};

}  // namespace qv
