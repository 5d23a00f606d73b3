#pragma once
// How the generated adapters of a library take and give back a SAFEARRAY(long): as a Variant
// holding a one-dimensional array of VT_I4 (null: no array); any other kind or shape is
// DISP_E_TYPEMISMATCH.

#include <memory>

#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace qv::dispatch_arg {

inline std::unique_ptr<SafeArray> InLongArray(const Variant& v) {
  if (v.vt() == VT_EMPTY || v.vt() == VT_NULL) return nullptr;
  if (v.vt() != (VT_ARRAY | VT_I4) || v.parray()->Dims() != 1)
    throw EOleSysError("The value is no array of long values", DISP_E_TYPEMISMATCH);
  return v.parray()->Copy();
}

// Takes over the array an out parameter handed back.
inline Variant OutLongArray(std::unique_ptr<SafeArray>& x) { return Variant::FromArray(std::move(x)); }

}  // namespace qv::dispatch_arg
