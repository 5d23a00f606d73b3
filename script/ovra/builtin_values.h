#pragma once
// The argument rules the value, text, date, number and diagnostic built-ins share: resolving a
// script's value, converting arguments as the type library's parameter types ask, and text
// positions that count characters.
//
// Texts are UTF-8. Positions and lengths count characters, never bytes, so no built-in cuts a
// character in two; on texts of one-byte characters they are the byte positions.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/variant.h"
#include "platform/rtl/text.h"

namespace qv::ovra {

// A copy of what `value` holds, by-reference values of every kind followed.
Variant Plain(const Variant& value);
// A copy of `value` with by-reference values followed and objects replaced by their default
// property. A nil object raises "dispatching nil object.", or becomes Null with `nil_as_null`.
Variant Resolved(const Variant& value, bool nil_as_null = false);

// An argument converted to the parameter's type by the Variant rules (an object gives its
// default property); failures raise the platform's Variant conversion errors.
std::string TextArg(const Variant& value);
std::int32_t IntArg(const Variant& value);
double DoubleArg(const Variant& value);

// The number of characters.
std::int64_t CharLength(std::string_view text);
// `count` characters from position `from` (from 1): a start below 1 starts at 1, a count
// beyond the end stops there, a start beyond the end or a count below 1 gives "".
std::string CopyChars(std::string_view text, std::int64_t from, std::int64_t count);
// The text without `count` characters from position `from`; nothing goes when `from` is below
// 1 or beyond the end; a count beyond the end stops there.
std::string DeleteChars(std::string_view text, std::int64_t from, std::int64_t count);
// `what` put into `source` before position `where`: below 1 at the front, beyond the end at the end.
std::string InsertChars(std::string_view what, std::string_view source, std::int64_t where);
// The character position of the first occurrence of `what` in `text`; 0 when absent or when
// `what` is empty.
std::int64_t PosOfText(std::string_view what, std::string_view text);

// The character of an 8-bit code of the Windows Latin-1 code page as UTF-8 (platform/rtl).
using qv::Cp1252Char;

}  // namespace qv::ovra
