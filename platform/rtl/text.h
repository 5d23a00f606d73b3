#pragma once
// The class library's basic text helpers over UTF-8 std::string. Every case-insensitive
// comparison in the system goes through CompareText / SameText, so that all units agree on
// what "the same name" means: ASCII letters fold, other bytes compare as they are.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// <0, 0 or >0 as a sorts before, equal to or after b, ignoring ASCII case.
int CompareText(std::string_view a, std::string_view b);
// Case-sensitive byte order, same sign convention.
int CompareStr(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Removes leading and trailing characters up to and including the blank (control characters too).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::string IntToStr(std::int64_t value);
// Decimal or "$"/"0x" hexadecimal integers with optional sign and surrounding blanks;
// raises EConvertError ("'abc' is not a valid integer value") otherwise.
int StrToInt(std::string_view s);
std::int64_t StrToInt64(std::string_view s);
bool TryStrToInt(std::string_view s, int& value);
bool TryStrToInt64(std::string_view s, std::int64_t& value);
int StrToIntDef(std::string_view s, int default_value);
// A decimal floating-point number with optional sign, exponent and surrounding blanks, its
// decimal separator "." or `decimal_separator`; raises EConvertError ("'abc' is not a valid
// floating point value") otherwise.
double StrToFloat(std::string_view s, char decimal_separator = '.');

// The byte length of the UTF-8 character that begins at `pos` (pos < s.size()): 1 for ASCII
// and for a byte that begins no well-formed sequence, never past the end of s.
std::size_t Utf8CharLength(std::string_view s, std::size_t pos);
// The number of characters of a UTF-8 text, as Utf8CharLength steps through it.
std::size_t Utf8CharCount(std::string_view s);
// The byte offset at which character `chars` (counted from 0) begins; s.size() when the text
// has no more characters.
std::size_t Utf8ByteOffset(std::string_view s, std::size_t chars);

// The character of an 8-bit code of the Windows Latin-1 code page as UTF-8: codes below 128
// are ASCII, 128 is the euro sign, and the five codes that page leaves free stand for the
// control characters of the same number.
std::string Cp1252Char(std::uint8_t code);

// True when s is a Pascal identifier: an ASCII letter or "_", then letters, digits or "_".
bool IsValidIdent(std::string_view s);

// A hash of the text that agrees with SameText: equal texts in any ASCII case hash alike.
std::size_t HashText(std::string_view s);

// Functors for ordered and hashed containers keyed by case-insensitive names.
struct TextLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return HashText(s); }
};

}  // namespace qv
