/*
 * Converts tri-state flags to and from Variants; an empty Variant reads as 0 but 0 is written back
 * as Null, so emptiness is lost.
 */
#include "database/data_server/draw_cell_info.h"

namespace qv {

TriState VariantToTriState(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsEmpty() || v.IsNull()) return 0;
  return v.ToBool() ? 1 : 2;
}

void TriStateToVariant(TriState value, Variant& result) {
  switch (value) {
    case 0: result = Variant::Null(); break;
    case 1: result = Variant(true); break;
    case 2: result = Variant(false); break;
    default: break;
  }
}

}  // namespace qv
