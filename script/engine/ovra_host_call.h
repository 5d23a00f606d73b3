#pragma once
// Late-bound calls the engine makes itself (the host's members, the object of a PROPS
// section): by dispatch id or by name, arguments in source order, failures raised.

#include <initializer_list>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace qv {

// Invokes `id` on `object` with `flags` (for a put the last argument is the value) and
// returns the result. A failed call raises EOleException from its exception information,
// else EOleSysError with the HRESULT's text.
Variant OvraCallDispatch(IDispatch* object, DISPID id, WORD flags, std::initializer_list<Variant> args);

// The same by member name; an unknown name raises EOleSysError (DISP_E_UNKNOWNNAME).
Variant OvraCallByName(IDispatch* object, const std::string& name, WORD flags, std::initializer_list<Variant> args);

}  // namespace qv
