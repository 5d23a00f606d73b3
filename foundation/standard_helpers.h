#pragma once
// The small helpers of the script host's standard unit that every layer uses: caption and
// accelerator texts, identifiers and quoting, lax numbers, byte and stream helpers and
// releasing COM references. They live here, below the script host, so that the database and
// configuration code can call them; the login names are in foundation/login_name.h, and the
// script host's own helpers (library loading, telephony, registry clean-up, menus) in
// script/host/standard_unit.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/streams.h"

namespace qv {

// The text up to its first blank, or the whole text.
std::string FirstWord(std::string_view text);

// The text with every single quote doubled, for an SQL string literal.
std::string EscapeQuotes(std::string_view text);

// The caption with an "&" put before every "&" that does not follow another "&", so that a
// caption shows "R&D" as written ("R&&D").
std::string EscapeAmpersands(std::string_view caption);
// The caption without its accelerator marks: each "&" goes and the character after it stays
// unexamined, so "&&" becomes "&".
std::string StripAmpersands(std::string_view caption);
// The accelerator of a caption: the character after the last single "&" ("&File" gives "F";
// "&&" is a literal ampersand and marks nothing); empty when there is none.
std::string GetAccelChar(std::string_view caption);

// The text with everything but A-Z, a-z, 0-9 and "_" removed, a "_" put before a leading
// digit; "E" and the next number of a process-wide counter (E1, E2, ...) when nothing remains.
std::string MakeIdentifier(std::string_view text);

// A type library's name without a leading "qv96_" or "qv98_" (any case); the name unchanged
// when nothing would remain.
std::string StripTypeLibPrefix(std::string_view name);

// Leading blanks, an optional "-" (blanks may follow it), then decimal digits up to the first
// other character; nothing else is checked. Null, an empty text or one without digits gives 0;
// values beyond the 32-bit range stop at its limits.
std::int32_t StrToIntLax(const char* text);
std::int32_t StrToIntLax(std::string_view text);

// Whether every character is a digit 0-9 (true for an empty text, false for null).
bool IsAllDigits(const char* text);
bool IsAllDigits(std::string_view text);

// Writes `value` in decimal into `buffer` (at most `size` bytes with the terminating zero)
// and returns the buffer.
char* IntToPChar(char* buffer, std::size_t size, std::int32_t value);

// The source with every occurrence of `find`, searched left to right without overlapping,
// replaced by `replacement`; unchanged for an empty `find`.
std::string ReplaceAllPChar(std::string_view source, std::string_view find, std::string_view replacement);

// A newly allocated zero-terminated copy of the text.
std::unique_ptr<char[]> StrNewCopy(std::string_view text);

// Whether the first `count` bytes of the two buffers are equal (true for a count of 0 or less).
bool SameBytes(const void* a, const void* b, std::int64_t count);

// The number of a text with "." as decimal point (StrToFloatDot); 0 when it holds none.
double PCharToFloatDot(std::string_view text);
// The lenient number reader (StrToFloatLenient) with these arguments; `empty` tells that the
// text held no number.
double TextToFloat(std::string_view text, std::string_view decimal_separator, bool& empty, bool strict,
                   const TFormatSettings& settings = FormatSettings());

// The stream's bytes as a zero-terminated text: a zero byte is appended when the last byte is
// not 0. Null for a null or empty stream. The text lives in the stream's memory.
char* StreamAsPChar(TMemoryStream* stream);

// A new memory stream with the bytes of a blob; with `add_cr` a CR byte goes before every LF
// byte (also before one that a CR precedes already).
std::unique_ptr<TMemoryStream> BlobFieldToStream(std::string_view blob, bool add_cr);

// Releases one reference of the object; nothing for null.
void ReleaseComObject(IUnknown* object);

}  // namespace qv
