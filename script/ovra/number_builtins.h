#pragma once
// The number, text and value built-ins of the host object: Trunc, Frac, Round, Abs,
// FloatCompare, the constants NIL, NULL_, Empty and Error, IsIntegerStr, IsFloatStr, Trim,
// TrimLeft, TrimRight, ExtractNumber, VarType, VarCast, SameObject and CastInterface.
//
// CastInterface hands the interface out in a dispatch Variant only when its type information
// says it is a dispatch or dual interface (or derives from IDispatch); any other interface
// comes as an Unknown Variant, so that no caller invokes it through IDispatch.

#include <span>

#include "platform/com/dispatch.h"
#include "script/ovra/ovra_builtins.h"

namespace qv::ovra {

// The rows of this group, in dispatch-id order.
std::span<const TOvraBuiltin> NumberBuiltins();

// Whether interface `iid` of `object` can be called through IDispatch, by the type information
// of the object's own type library, else of the library registered for the interface.
bool InterfaceIsDispatchable(IDispatch* object, REFIID iid);

}  // namespace qv::ovra
