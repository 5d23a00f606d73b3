#pragma once
// The value, conversion and string built-ins of the host object: value tests (IsNull, Nvl,
// IsError, IsEmpty), variable helpers (SetEmpty, Inc, Dec), conversions (Float, Double,
// Number, Currency, Integer, Boolean, String, Str, FloatToStr), text functions (Len, Length,
// Chr, Pos, Left, Right, SubStr, Delete, Insert, Compare, CompareText, Upper, UpperCase,
// Lower, LowerCase, Proper, ProperCase, Quote, Soundex, Format), RGB, Random and the array
// helpers CreateArray, RedimArray and lo.
//
// Text positions count characters (see builtin_values.h); Upper, Lower, Proper and Compare
// fold A-Z only. Chr of 128 to 255 gives the Windows Latin-1 character of that code. Random
// draws from one generator per process, seeded once from the system's entropy source.

#include <cstdint>
#include <span>
#include <string_view>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The rows of this group, in dispatch-id order.
std::span<const TOvraBuiltin> ValueBuiltins();

// The smallest character position in `text` of any character of the set `chars`; 0 when none
// occurs (or the set is empty).
std::int64_t PosOfAny(std::string_view chars, std::string_view text);

}  // namespace qv::ovra
