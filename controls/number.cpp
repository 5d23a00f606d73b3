/*
 * Turns a number between three forms: the stored text with a "." decimal point, the formatted text
 * on show, and the plain text while the user types. A stored text is multiplied in percent mode,
 * clamped and formatted on its way in, and reading it back divides it again. BeginEntry remembers
 * the formatted text and EndEntry compares against it, so the two belong in that order around an
 * edit. The format, limits, separators and percent flag are shared by these steps, and with
 * numeric_ off the text passes through them unconverted.
 */
#include "controls/number.h"

#include <QKeyEvent>
#include <charconv>
#include <cmath>

#include "controls/base_control.h"
#include "controls/beep.h"
#include "foundation/fixed_format.h"
#include "foundation/standard_helpers.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// A limit part as a number: "." as decimal point, or the locale's separator (configurations
// written that way keep working). Blanks around it and a leading "+" are allowed.
bool ReadLimit(const std::string& part, char locale_separator, double& value) {
  // std::from_chars takes no leading "+", so one is removed first. With "," as locale separator,
  // "1,5" fails the first reading at the comma and is read again as "1.5". The output value stays
  // untouched when the answer is false.
  std::string text = Trim(part);
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  if (text.empty()) return false;
  auto read = [&value](const std::string& candidate) {
    double number = 0;
    const auto [end, error] = std::from_chars(candidate.data(), candidate.data() + candidate.size(), number);
    // The whole text has to be used up, so "5x" is no number. The isfinite test is needed because
    // from_chars also reads "inf" and "nan", which would break the limit comparisons.
    if (error != std::errc() || end != candidate.data() + candidate.size() || !std::isfinite(number)) return false;
    value = number;
    return true;
  };
  if (read(text)) return true;
  if (locale_separator == '.' || text.find('.') != std::string::npos) return false;
  for (char& c : text)
    if (c == locale_separator) c = '.';
  return read(text);
}

bool IsIntegerType(int type) { return type >= 2 && type <= 4; }

}  // namespace

TNumberEdit::TNumberEdit(TQvBaseControl* owner) : TOurEdit(owner), owner_editor_(owner), number_format_("0") {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetCurrency(false);
  ResetLimits();
}

// Also overwrites digits_, so a "d" option of the format is lost when the mode is set after
// SetNumberFormat. The text on show is not formatted again here.
void TNumberEdit::SetCurrency(bool on) {
  currency_ = on;
  const TFormatSettings& settings = FormatSettings();
  thousand_sep_ = settings.ThousandSeparator;
  decimal_sep_ = settings.DecimalSeparator;
  digits_ = settings.CurrencyDecimals;
  if (!on && owner_editor_ && IsIntegerType(owner_editor_->DataType())) digits_ = 0;
}

// Quoted text is copied with its quotes, so an "ng" inside it remains a literal: 0.00ng gives
// 0.00, while 0"ng" stays whole.
std::string TNumberEdit::Pattern() const {
  std::string pattern;
  char quote = 0;
  for (std::size_t i = 0; i < number_format_.size(); ++i) {
    const char c = number_format_[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if ((c == 'n' || c == 'N') && i + 1 < number_format_.size() &&
               (number_format_[i + 1] == 'g' || number_format_[i + 1] == 'G')) {
      ++i;
      continue;
    }
    pattern += c;
  }
  return pattern;
}

void TNumberEdit::SetNumberFormat(const std::string& format) {
  // The same format again leaves the text alone. An empty format gets past this test and is then
  // stored as "0".
  if (format == number_format_) return;
  const std::string previous = number_format_;
  const bool previous_standard = standard_form_, previous_grouping = grouping_;
  const int previous_digits = digits_;
  number_format_ = format.empty() ? "0" : format;
  const std::string lower = LowerCase(number_format_);
  standard_form_ = lower.find('s') != std::string::npos;
  grouping_ = lower.find("ng") == std::string::npos;
  // "sd3" sets three decimals and a "d" without a digit sets none. Without a "d" the digits_ from
  // before stay in force.
  if (const std::size_t d = lower.find('d'); d != std::string::npos) {
    const char digit = d + 1 < lower.size() ? lower[d + 1] : '\0';
    digits_ = digit >= '0' && digit <= '9' ? digit - '0' : 0;
  }
  // FormatNumber swallows conversion errors, so the pattern is tried directly here. An exception
  // anywhere in the block brings back all four saved settings, which keeps format and options in
  // step.
  try {
    // A pattern that cannot be written is refused before it reaches the text.
    if (!standard_form_) FormatFloat(0, Pattern());
    bool empty = false;
    const double value = TextToFloat(text().toStdString(), std::string(1, decimal_sep_), empty, false);
    // A query criterion is no number to re-format.
    if (!numeric_) return;
    // QLineEdit::setText clears the modified flag. It is put back because a new format is no
    // change by the user.
    const bool was_modified = isModified();
    setText(empty ? QString() : QString::fromStdString(FormatNumber(value, true)));
    setModified(was_modified);
  } catch (const std::exception&) {
    number_format_ = previous;
    standard_form_ = previous_standard;
    grouping_ = previous_grouping;
    digits_ = previous_digits;
    throw Exception("The specified format: " + format + " is not valid.");
  }
}

void TNumberEdit::ResetLimits() {
  upper_limit_ = kDefaultUpperLimit;
  lower_limit_ = kDefaultLowerLimit;
}

// "10" sets the upper limit alone, "1|10" both, "5|" the lower one, and "|5" gives -5 to 5.
// Resetting first means that an ignored part falls back to its default and not to the rule before.
void TNumberEdit::SetLimit(const std::string& text) {
  ResetLimits();
  if (text.empty()) return;
  try {
    double value = 0;
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) {
      if (ReadLimit(text, decimal_sep_, value)) upper_limit_ = value;
      return;
    }
    const std::string low = Trim(text.substr(0, bar));
    const std::string high = Trim(text.substr(bar + 1));
    if (!low.empty() && !high.empty()) {
      if (ReadLimit(low, decimal_sep_, value)) lower_limit_ = value;
      if (ReadLimit(high, decimal_sep_, value)) upper_limit_ = value;
      // Equal limits are refused too, so "5|5" raises. When one part was ignored, the other is
      // compared with the default on that side.
      if (!(lower_limit_ < upper_limit_)) throw Exception("Upper limit is less than the lower limit");
    } else if (!low.empty()) {
      if (ReadLimit(low, decimal_sep_, value)) lower_limit_ = value;
    } else if (!high.empty() && ReadLimit(high, decimal_sep_, value)) {
      // "|-5" names -5 as the high bound: its mirror 5 lies above it, a rule no value fits.
      upper_limit_ = value;
      lower_limit_ = -value;
      if (lower_limit_ > upper_limit_) throw Exception("Upper limit is less than the lower limit");
    }
  } catch (...) {
    ResetLimits();
    throw;
  }
}

std::string TNumberEdit::FormatNumber(double value, bool clamp) const {
  // The limits apply to the number as shown. In percent mode a stored 0.75 arrives here as 75, and
  // an upper limit of 50 makes it 50.
  if (clamp) {
    if (value > upper_limit_) value = upper_limit_;
    if (value < lower_limit_) value = lower_limit_;
  }
  std::string result;
  try {
    if (standard_form_)
      result = FloatToStrF(value, currency_ ? ffCurrency : ffGeneral, 15, digits_);
    else
      result = FormatFloat(value, Pattern());
  } catch (const std::exception&) {
    // The text written so far stays.
  }
  if (!grouping_) std::erase(result, thousand_sep_);
  // The sign is added only when the pattern has not already written one.
  if (percent_ && result.find('%') == std::string::npos) result += '%';
  return result;
}

std::string TNumberEdit::StoredToText(const std::string& stored, bool clamp) const {
  if (!numeric_) return stored;
  if (stored.empty()) return {};
  double value = StrToFloatDot(stored);
  if (percent_) value *= 100;
  return FormatNumber(value, clamp);
}

// setText leaves the edit unmodified, so loading a value does not count as a change.
void TNumberEdit::SetStoredValue(const std::string& stored) {
  setText(QString::fromStdString(StoredToText(stored, true)));
}

std::string TNumberEdit::GetStoredValue() const {
  const std::string shown = text().toStdString();
  if (!numeric_ || shown.empty()) return shown;
  bool empty = false;
  // The number is not clamped here. Text that has not been through EndEntry is handed on as it
  // reads, even outside the limits.
  double value = TextToFloat(shown, std::string(1, decimal_sep_), empty, false);
  if (empty) return {};
  if (percent_) value /= 100;
  return FloatToStrDot(value);
}

void TNumberEdit::BeginEntry() {
  // The formatted text is kept before the plain form replaces it. With the pattern 0.00, "12.50"
  // is edited as "12.5" while entry_text_ stays "12.50".
  entry_text_ = text().toStdString();
  if (numeric_ && !entry_text_.empty()) {
    bool empty = false;
    const double value = TextToFloat(entry_text_, std::string(1, decimal_sep_), empty, false);
    if (!empty) {
      const bool was_modified = isModified();
      setText(QString::fromStdString(FloatToStrF(value, ffGeneral, 15, 0)));
      setModified(was_modified);
    }
  }
  selectAll();
}

void TNumberEdit::EndEntry() {
  if (!numeric_) return;
  const std::string shown = text().toStdString();
  std::string kept;
  // Currency signs, separators, "%" and parentheses drop out: with "." as decimal separator
  // "$1,234.50" becomes "1234.50". If nothing is left, the field is emptied.
  for (const char c : shown)
    if (c == '-' || (c >= '0' && c <= '9') || c == decimal_sep_) kept += c;
  std::string result;
  if (!kept.empty()) {
    bool empty = false;
    // An error raised by this strict reading leaves before setText, so the typed text stays for
    // correction.
    double value = TextToFloat(kept, std::string(1, decimal_sep_), empty, true);
    // "(5)" is read as -5 wherever the edit reads a number, whatever the format writes: an
    // amount keeps its sign between typing and storing.
    const std::string trimmed = Trim(shown);
    if (trimmed.size() > 1 && trimmed.front() == '(' && trimmed.back() == ')') value = -std::fabs(value);
    result = FormatNumber(value, true);
  }
  const bool was_modified = isModified();
  setText(QString::fromStdString(result));
  // Formatted text is compared with formatted text, so "12.50" edited as "12.5" and left alone is
  // no change.
  setModified(was_modified || result != entry_text_);
}

bool TNumberEdit::AcceptsChar(char ch) const {
  if (ch == '\b' || (ch >= '0' && ch <= '9') || ch == thousand_sep_) return true;
  // A typed character replaces the selection, so the start of the selection is where it will
  // stand.
  const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
  if (ch == '-' || ch == '(') return caret == 0;
  if (ch == ')') return caret == text().size();
  // A second decimal separator passes at position 0, which lets it replace a fully selected "1.5".
  if (ch == decimal_sep_) return !text().contains(QChar(decimal_sep_)) || caret == 0;
  return false;
}

void TNumberEdit::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  // Control characters and Ctrl or Alt combinations skip the filter, so Enter, Backspace and
  // shortcuts keep working.
  if (numeric_ && typed.size() == 1 && typed[0].unicode() >= 32 && typed[0].unicode() != 127 &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    const char16_t code = typed[0].unicode();
    // The range test has to come before the cast: U+0131 cut down to one byte would be 0x31, the
    // digit "1".
    if (code >= 128 || !AcceptsChar(static_cast<char>(code))) {
      Beep();
      event->accept();
      return;
    }
  }
  TOurEdit::keyPressEvent(event);
}

}  // namespace qv
