/*
 * Converts integers to and from digit text in radix 2 to 16 and builds a masked line edit on that
 * conversion. A number set by program is written through the edit mask, and reading collects the
 * entered characters back into a 32-bit number. Input is narrowed twice: key presses are filtered
 * first, then a validator checks the whole text however it changed. When the focus leaves, a
 * modified text is read and written again, so the text shown follows the digit count and padding.
 */
#include "controls/base_conv.h"

#include <QKeyEvent>
#include <QValidator>

#include "controls/beep.h"
#include "platform/rtl/exceptions.h"

namespace qv {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::size_t kMaxRadixText = 20;

// Lower-case letters answer -1, just as blanks and punctuation do, so callers treat them as no
// digit.
int DigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

// Writes digits from the highest weight down; an empty result means the value cannot be written.
// For 255 in radix 16 with 4 digits the weight starts at 4096 and the digits are 0, 0, F, F:
// "00FF" padded, "FF" otherwise. Without padding, zero yields the prefix alone.
std::string IntToRadixText(std::int64_t value, bool pad_zeros, int digit_count, const std::string& prefix, int radix) {
  if (radix < 2 || radix > 16 || value < 0) return {};
  // The weight of the first digit; a count beyond what 64 bits hold cannot be written.
  std::uint64_t weight = 1;
  for (int i = 1; i < digit_count; ++i) {
    // Testing by division before multiplying keeps the weight from wrapping around.
    if (weight > UINT64_MAX / static_cast<std::uint64_t>(radix)) return {};
    weight *= static_cast<std::uint64_t>(radix);
  }
  auto rest = static_cast<std::uint64_t>(value);
  // A first digit of radix or more means the value needs more places; 256 in radix 16 with 2
  // digits gives 256 / 16 = 16 and is refused.
  if (digit_count > 0 && rest / weight >= static_cast<std::uint64_t>(radix)) return {};
  if (digit_count <= 0 && rest != 0) return {};
  std::string digits;
  for (int i = 0; i < digit_count; ++i) {
    const std::uint64_t digit = rest / weight;
    rest %= weight;
    weight /= static_cast<std::uint64_t>(radix);
    if (digit != 0 || pad_zeros || !digits.empty()) digits += kDigits[digit];
  }
  std::string result = prefix + digits;
  if (result.size() > kMaxRadixText) result.resize(kMaxRadixText);
  return result;
}

// Characters that are no digits are skipped, so a text without digits gives 0; callers that must
// tell empty from zero ask IsEmpty first. "7F" in radix 16 gives 7 * 16 + 15 = 127.
std::int32_t RadixTextToInt(const std::string& text, bool pad_zeros, int digit_count, int radix) {
  std::string kept;
  for (const char ch : text)
    if (DigitValue(ch) >= 0) kept += ch;
  if (pad_zeros && static_cast<int>(kept.size()) < digit_count) {
    const std::size_t zeros = std::min<std::size_t>(static_cast<std::size_t>(digit_count) - kept.size(), 14);
    kept.insert(0, zeros, '0');
  }
  std::int64_t value = 0;
  for (const char ch : kept) {
    value = value * radix + DigitValue(ch);
    // Checking after each digit keeps the 64-bit value from overflowing, however long the text is.
    if (value > INT32_MAX) throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return static_cast<std::int32_t>(value);
}

// --- TBaseEdit ----------------------------------------------------------------------------------

namespace {

// Refuses a change that would put anything but the radix's digits in the edit's data
// positions, however it comes (typed, pasted, dropped): the old text stays and the edit beeps.
class TRadixValidator : public QValidator {
public:
  explicit TRadixValidator(TBaseEdit& edit) : QValidator(&edit), edit_(edit) {}
  State validate(QString& input, int&) const override {
    const TEditMask& mask = edit_.Masked().Mask();
    for (qsizetype i = 0; i < input.size(); ++i) {
      const QChar ch = input[i];
      const auto index = static_cast<std::size_t>(i);
      // Literal positions of the mask, such as the prefix, are not held to the digit rule.
      if (index < mask.Size() && !mask.Positions()[index].data) continue;
      if (ch == QChar(static_cast<char16_t>(mask.Blank())) || ch == u' ' || edit_.IsRadixKey(ch)) continue;
      Beep();
      return Invalid;
    }
    return Acceptable;
  }

private:
  TBaseEdit& edit_;
};

}  // namespace

TBaseEdit::TBaseEdit(TQvBaseControl* owner, int radix, int digit_count, bool pad_zeros, const std::string& prefix)
    : TOurEdit(owner), radix_(radix), digit_count_(digit_count), pad_zeros_(pad_zeros), prefix_(prefix.substr(0, 8)) {
  std::string mask;
  if (!prefix_.empty()) mask = "!\\" + prefix_.substr(0, 5);
  mask += std::string(static_cast<std::size_t>(std::max(0, digit_count_)), 'a');
  mask += ";0;_";
  masked_.SetEditMask(mask);
  // The edit is the validator's QObject parent and so deletes it.
  setValidator(new TRadixValidator(*this));
}

bool TBaseEdit::IsEmpty() const {
  for (const char ch : masked_.EnteredCharacters())
    if (DigitValue(ch) >= 0) return false;
  return true;
}

std::int32_t TBaseEdit::GetRadixValue() const {
  return RadixTextToInt(masked_.EnteredCharacters(), pad_zeros_, digit_count_, radix_);
}

void TBaseEdit::SetRadixValue(std::int32_t value) {
  masked_.SetEditText(IntToRadixText(value, pad_zeros_, digit_count_, "", radix_));
}

bool TBaseEdit::IsRadixKey(QChar ch) const {
  const char16_t c = ch.unicode();
  if (radix_ <= 9) return c >= u'0' && c < u'0' + radix_;
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

void TBaseEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool character = text.size() == 1 && text[0].isPrint() && !(event->modifiers() & Qt::ControlModifier);
  if (character && !IsRadixKey(text[0])) {
    // Accepting the refused key stops Qt from passing it to the parent widget.
    event->accept();
    return;
  }
  TOurEdit::keyPressEvent(event);
}

void TBaseEdit::focusOutEvent(QFocusEvent* event) {
  TOurEdit::focusOutEvent(event);
  // Leaving writes every digit (7 becomes 007; the number stays, so no change is told); an
  // emptied edit stays empty.
  if (isModified() && !IsEmpty()) {
    try {
      masked_.SetEditText(IntToRadixText(GetRadixValue(), pad_zeros_, digit_count_, prefix_, radix_), false);
      // Setting a line edit's text by program clears its modified flag, so the user's edit is
      // marked again.
      setModified(true);
    } catch (const EConvertError&) {
      // A text beyond the number range keeps what was typed; the field's check reports it.
    }
  }
}

}  // namespace qv
