#include "platform/com/variant_convert.h"

namespace qv {

HRESULT VariantChangeTypeEx(Variant& dest, const Variant& source, const TFormatSettings&, std::uint16_t, VARTYPE vt) {
  const Variant& v = source.Deref();
  if (v.vt() == vt || vt == VT_VARIANT) {
    dest = v;
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT VariantChangeType(Variant& dest, const Variant& source, std::uint16_t flags, VARTYPE vt) {
  return VariantChangeTypeEx(dest, source, FormatSettings(), flags, vt);
}

}  // namespace qv
