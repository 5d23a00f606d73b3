#pragma once
// The array members of the host object "Ovra":
//
//   hi(anArray, dimension)                   the upper bound of a one-dimensional array, or of
//                                            the given dimension of a larger one
//   JoinArray(anArray, aSeparator)           the text forms of a one-dimensional array's
//                                            elements, the separator between them
//   SplitString(aString, aDelimiters, aFullDelimiter)
//                                            the pieces of a text as an array object (Null for
//                                            an empty text): any one character of aDelimiters
//                                            ends a piece, or, when aFullDelimiter is passed at
//                                            all, only the whole text aDelimiters does
//
// An array object (TOvraArray) is accepted wherever an array is: its default property is the
// array it holds.

#include <span>

#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The rows of the three array members.
std::span<const TOvraBuiltin> ArrayBuiltins();

}  // namespace qv::ovra
