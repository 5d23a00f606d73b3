#pragma once
// The small conversions the automation objects' members share.

#include "database/data_server/draw_cell_info.h"
#include "platform/com/variant.h"
#include "script/engine/late_binding.h"

namespace qv {

inline VARIANT_BOOL AsBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// An argument with by-reference values followed and an object replaced by its default
// property (a nil object becomes Null).
inline Variant Resolved(const Variant& value) {
  Variant resolved = value.Deref();
  ResolveDefaultProperty(resolved, true);
  return resolved;
}

// A tri-state as a script sees it: 0 Null, 1 True, 2 False (any other value Null).
inline Variant TriStateValue(int value) {
  Variant result = Variant::Null();
  TriStateToVariant(static_cast<TriState>(value), result);
  return result;
}

}  // namespace qv
