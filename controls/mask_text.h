#pragma once
// The mask text functions of the mask and phone editors: stored values turned into the text
// of a mask and back. Masks and texts are UTF-8; see controls/edit_mask.h for the language.

#include <string>
#include <string_view>

namespace qv {

// The value without the mask's literals: for each literal position of the mask (the date and
// time separators in their locale form) its first occurrence in the value is removed, for each
// "#" the first "-" and the first "+"; the walk ends at the first "C".
std::string StripMaskLiterals(std::string_view mask, std::string_view value);
// The value laid out by the mask, its literals stripped first; empty positions as blanks.
std::string ReformatMaskText(std::string_view mask, std::string_view value);
// The mask with "0" as its second field (its parts trimmed; ";0" added to a one-part mask).
std::string UnsavedMask(std::string_view mask);
// The value laid out by the mask with its literals, up to the first position left empty. For a
// mask placed from the right the text starts at the first position that holds a character, so
// a partly typed value is never cut to nothing.
std::string FormatMaskTextPartial(std::string_view mask, std::string_view value);
// The value laid out by the mask with its literals, every empty position as a blank.
std::string FormatMaskTextFull(std::string_view mask, std::string_view value);
// Whether a value is saved with the mask's literals: a mask without ";" saves; one whose text
// from the first ";" begins with ";0" does not.
bool MaskSavesLiterals(std::string_view mask);
// The mask with every required position made optional: "0", "A", "C" and "L" before the first
// ";" become "9", "a", "c" and "l" (a character after "\\" stays the literal it is).
std::string OptionalMask(std::string_view mask);

}  // namespace qv
