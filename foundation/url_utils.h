#pragma once
// Percent-coding of texts for URLs (record links, web addresses stored in grids). Texts are
// handled byte by byte, so a UTF-8 character becomes one "%XX" group per byte.

#include <string>
#include <string_view>

namespace qv {

// Every byte except A-Z, a-z, 0-9 and ! ' ( ) * - . _ ~ becomes "%" and its value in two
// upper-case hexadecimal digits (a blank becomes "%20").
std::string UrlEncode(std::string_view text);

// "%" followed by two hexadecimal digits (either case) becomes the byte they give; every other
// character, "+" included, is copied. A "%" without two hexadecimal digits after it is copied
// as it stands. Never reads past the end of the text.
std::string UrlDecode(std::string_view text);

}  // namespace qv
