#pragma once
// Internal to the value units: raw access to a Variant's payload for the conversion, operation
// and array code. Not part of the public contract.

#include "platform/com/variant.h"

namespace qv {

struct VariantAccess {
  static IUnknown* AsUnknown(IDispatch* object) noexcept;
  // A Variant of kind `vt` holding a copy of the value at `p` (an element or a by-reference
  // target of that kind).
  static HRESULT Load(VARTYPE vt, const void* p, Variant& result);
  // Moves `value`, which must already have kind `vt` (any kind for VT_VARIANT), into the
  // storage at `p`, releasing what was there.
  static HRESULT Store(VARTYPE vt, void* p, Variant&& value);

  static Variant::Payload& Payload(Variant& v) noexcept { return v.u_; }
  static const Variant::Payload& Payload(const Variant& v) noexcept { return v.u_; }
  // Sets the kind of an Empty value whose payload the caller then fills.
  static Variant::Payload& Set(Variant& v, VARTYPE vt) noexcept { return v.Set(vt); }
};

}  // namespace qv
