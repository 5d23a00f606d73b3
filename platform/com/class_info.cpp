#include "platform/com/class_info.h"

#include "platform/com/com_ptr.h"

namespace qv {

HRESULT ClassInfoDefaultInterface(ITypeInfo* coclass, int wanted, IID* iid) {
  if (!coclass || !iid) return E_POINTER;
  *iid = GUID_NULL;
  const TYPEATTR* attr = nullptr;
  HRESULT hr = coclass->GetTypeAttr(&attr);
  if (FAILED(hr)) return hr;
  if (attr->typekind != TKIND_COCLASS) return E_INVALIDARG;
  for (UINT i = 0; i < attr->cImplTypes; ++i) {
    int flags = 0;
    if (FAILED(coclass->GetImplTypeFlags(i, &flags))) continue;
    const int kind = flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FRESTRICTED);
    if (kind != (IMPLTYPEFLAG_FDEFAULT | wanted)) continue;
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> target;
    const TYPEATTR* target_attr = nullptr;
    if (FAILED(hr = coclass->GetRefTypeOfImplType(i, &ref)) ||
        FAILED(hr = coclass->GetRefTypeInfo(ref, target.Put())) || FAILED(hr = target->GetTypeAttr(&target_attr)))
      return hr;
    *iid = target_attr->guid;
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT ClassInfoDefaultSource(ITypeInfo* coclass, DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  return ClassInfoDefaultInterface(coclass, IMPLTYPEFLAG_FSOURCE, guid);
}

HRESULT ClassInfoOfIndex(ITypeInfo* const* classes, ULONG count, ULONG index, DWORD flags, ITypeInfo** coclass,
                         DWORD* type_flags, ULONG* reserved_dispids, IID* primary, IID* source) {
  if (index >= count || !classes) return E_INVALIDARG;
  ITypeInfo* info = classes[index];
  if (((flags & MULTICLASSINFO_GETTYPEINFO) && (!coclass || !type_flags)) ||
      ((flags & MULTICLASSINFO_GETNUMRESERVEDDISPIDS) && !reserved_dispids) ||
      ((flags & MULTICLASSINFO_GETIIDPRIMARY) && !primary) || ((flags & MULTICLASSINFO_GETIIDSOURCE) && !source))
    return E_POINTER;
  if (flags & MULTICLASSINFO_GETTYPEINFO) {
    *coclass = info;
    info->AddRef();
    *type_flags = 0;
  }
  if (flags & MULTICLASSINFO_GETNUMRESERVEDDISPIDS) *reserved_dispids = 0;
  // A class without a default (source) interface answers GUID_NULL for it.
  if (flags & MULTICLASSINFO_GETIIDPRIMARY) ClassInfoDefaultInterface(info, 0, primary);
  if (flags & MULTICLASSINFO_GETIIDSOURCE) ClassInfoDefaultInterface(info, IMPLTYPEFLAG_FSOURCE, source);
  return S_OK;
}

}  // namespace qv
