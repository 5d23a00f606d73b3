#pragma once
// Internal to the value units: what conversions and operations need of objects.

#include "platform/com/variant.h"

namespace qv {

// The object's IDispatch face with a reference, or null for a null object;
// E_NOINTERFACE when it has none.
HRESULT QueryDispatch(IUnknown* object, IDispatch*& result);
void ReleaseDispatch(IDispatch* object);
// The object's default value: a property get of DISPID_VALUE without arguments.
// DISP_E_TYPEMISMATCH for a null object or one without IDispatch; the call's failure otherwise.
HRESULT ObjectDefaultValue(IUnknown* object, Variant& result);

}  // namespace qv
