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
  // The text as the edit is to show it, and the characters that show it through one setText:
  // a text put in that way is no step the user can undo. setText lays its characters out as
  // typing does, so an empty position is written as the blank (which an optional position
  // takes) or left out (a required one is passed by the literal after it).
  QString shown, with_blanks, without_blanks;
  const QChar blank(static_cast<char16_t>(mask_.Blank()));
  for (std::size_t i = 0; i < mask_.Size(); ++i) {
    const TMaskPosition& position = mask_.Positions()[i];
    if (!position.data) {
      const QChar literal(static_cast<char16_t>(position.literal));
      shown += literal;
      with_blanks += literal;
      without_blanks += literal;
      continue;
    }
    const char32_t ch = i < text.size() ? text[i] : U' ';
    if (ch == mask_.Blank() || ch == U' ' || !mask_.Accepts(i, ch) || ch > 0xFFFF) {
      shown += blank;
      with_blanks += blank;
      continue;
    }
    const QChar put(static_cast<char16_t>(mask_.CaseOf(i, ch)));
    shown += put;
    with_blanks += put;
    without_blanks += put;
  }
  bool laid_out = false;
  for (const QString& candidate : {without_blanks, with_blanks}) {
    edit_.setText(candidate);
    if ((laid_out = edit_.displayText() == shown)) break;
  }
  if (!laid_out) {
    // A layout setText cannot reach: the characters go in one by one.
    edit_.setText(QString());
    for (std::size_t i = 0; i < text.size() && i < mask_.Size(); ++i) {
      const char32_t ch = text[i];
      if (ch == mask_.Blank() || ch == U' ' || !mask_.Accepts(i, ch) || ch > 0xFFFF) continue;
      edit_.setCursorPosition(static_cast<int>(i));
      edit_.insert(QString(QChar(static_cast<char16_t>(ch))));
    }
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
