/*
 * Converts values between their stored form and the text a mask shows, by parsing the mask and
 * walking its positions or fields. Reformatting strips the literals first; the two display
 * functions first force the mask's second field to 0 with UnsavedMask. Nothing is kept between the
 * calls.
 */
#include "controls/mask_text.h"

#include <vector>

#include "controls/edit_mask.h"
#include "platform/rtl/text.h"

namespace qv {

namespace {

// Removes the first occurrence of `ch` from `value`.
void RemoveFirst(std::u32string& value, char32_t ch) {
  if (const auto at = value.find(ch); at != std::u32string::npos) value.erase(at, 1);
}

}  // namespace

std::string StripMaskLiterals(std::string_view mask, std::string_view value) {
  const TEditMask parsed(mask);
  std::u32string result = ToCodePoints(value);
  for (const TMaskPosition& position : parsed.Positions()) {
    if (!position.data) {
      // Found by character, not by place: with the mask 00-00 the value 12-34 becomes 1234, and
      // 1234 comes through unchanged.
      RemoveFirst(result, position.literal);
    } else if (position.code == '#') {
      RemoveFirst(result, U'-');
      RemoveFirst(result, U'+');
    } else if (position.code == 'C') {
      // Literals after this position stay in the value.
      break;
    }
  }
  return FromCodePoints(result);
}

std::string ReformatMaskText(std::string_view mask, std::string_view value) {
  return MaskDoFormatText(mask, StripMaskLiterals(mask, value), U' ');
}

std::string UnsavedMask(std::string_view mask) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = mask.find(';', start);
    parts.push_back(Trim(mask.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  // Splitting gives at least one part, even for an empty mask, so front() is valid.
  std::string result = parts.front() + ";0";
  // Starts at 2 because field 1 is the one replaced: 000;1;_ becomes 000;0;_.
  for (std::size_t i = 2; i < parts.size(); ++i) result += ";" + parts[i];
  return result;
}

std::string FormatMaskTextPartial(std::string_view mask, std::string_view value) {
  const std::string unsaved = UnsavedMask(mask);
  const TEditMask parsed(unsaved);
  const std::u32string text = parsed.Format(ToCodePoints(value), U'\0');
  std::size_t start = 0;
  // The size test keeps i within Positions() below.
  if (parsed.RightAligned() && text.size() <= parsed.Size()) {
    // Placed from the right, the empty positions come first: the typed part starts at the
    // first data position that holds a character.
    start = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (parsed.Positions()[i].data && text[i] != U'\0') {
        start = i;
        break;
      }
    }
  }
  // With a right-aligned mask and no character found, start is text.size(): find then gives npos
  // and substr an empty string.
  const std::size_t end = text.find(U'\0', start);
  return FromCodePoints(text.substr(start, end == std::u32string::npos ? std::u32string::npos : end - start));
}

std::string FormatMaskTextFull(std::string_view mask, std::string_view value) {
  return MaskDoFormatText(UnsavedMask(mask), value, U' ');
}

bool MaskSavesLiterals(std::string_view mask) {
  const std::size_t at = mask.find(';');
  if (at == std::string_view::npos) return true;
  const std::string_view two = mask.substr(at, 2);
  return two != "0" && two != ";0";
}

std::string OptionalMask(std::string_view mask) {
  std::string result(mask);
  for (std::size_t i = 0; i < result.size() && result[i] != ';'; ++i) {
    switch (result[i]) {
      // Steps over the escaped character too, so \A0 becomes \A9.
      case '\\': ++i; break;
      case '0': result[i] = '9'; break;
      case 'A': result[i] = 'a'; break;
      case 'C': result[i] = 'c'; break;
      case 'L': result[i] = 'l'; break;
      default: break;
    }
  }
  return result;
}

}  // namespace qv
