#pragma once
// Conversions between the program's UTF-8 and UTF-16, and the reading of 8-bit text of unknown
// origin. Malformed input never fails: each byte that begins no well-formed UTF-8 sequence, and
// each unpaired surrogate, becomes U+FFFD.

#include <string>
#include <string_view>

namespace qv {

// Appends the UTF-8 form of the code point `c` (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t c);

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates or code points past
// U+10FFFF, no sequence cut short.
bool IsWellFormedUtf8(std::string_view bytes);

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// 8-bit text as the program reads text of the system's ANSI code page: well-formed UTF-8 as it
// is, anything else byte by byte as Windows-1252 (see Cp1252Char).
std::string Utf8OrCp1252(std::string_view bytes);

}  // namespace qv
