#include "controls/masked_edit.h"

#include "platform/rtl/text.h"

namespace qv {

void TMaskedEdit::SetEditMask(const std::string& mask) {
  mask_text_ = mask;
  mask_ = TEditMask(mask);
  edit_.setInputMask(QString::fromStdString(mask_.QtInputMask()));
}

namespace {

// One position per UTF-16 unit, as the edit counts them.
std::u32string PositionsOf(const QString& shown) {
  std::u32string text;
  text.reserve(static_cast<std::size_t>(shown.size()));
  for (const QChar ch : shown) text += static_cast<char32_t>(ch.unicode());
  return text;
}

}  // namespace

std::u32string TMaskedEdit::EditText() const {
  if (mask_.Empty()) return ToCodePoints(edit_.text().toStdString());
  return PositionsOf(edit_.displayText());
}

void TMaskedEdit::SetEditText(const std::u32string& text, bool notify) {
  const bool signals_blocked = edit_.blockSignals(true);
  if (mask_.Empty()) {
    edit_.setText(QString::fromStdU32String(text));
    edit_.blockSignals(signals_blocked);
    if (notify) emit edit_.textChanged(edit_.text());
    return;
  }
  edit_.setText(QString());
  for (std::size_t i = 0; i < text.size() && i < mask_.Size(); ++i) {
    const char32_t ch = text[i];
    if (ch == mask_.Blank() || ch == U' ' || !mask_.Accepts(i, ch) || ch > 0xFFFF) continue;
    edit_.setCursorPosition(static_cast<int>(i));
    edit_.insert(QString(QChar(static_cast<char16_t>(ch))));
  }
  edit_.setCursorPosition(0);
  edit_.blockSignals(signals_blocked);
  if (notify) emit edit_.textChanged(edit_.text());
}

std::string TMaskedEdit::EnteredCharacters() const {
  if (mask_.Empty()) return Trim(edit_.text().toStdString());
  return Trim(FromCodePoints(mask_.DataCharacters(EditText())));
}

}  // namespace qv
