#include "platform/com/dispatch_ex_object.h"

#include "platform/rtl/text.h"

namespace qv {

TDispatchExObject::TMember* TDispatchExObject::Find(DISPID id) {
  if (id < 1 || static_cast<std::size_t>(id) > members_.size()) return nullptr;
  return &members_[static_cast<std::size_t>(id - 1)];
}

DISPID TDispatchExObject::Lookup(const std::string& name, bool case_sensitive) const {
  for (std::size_t i = 0; i < members_.size(); ++i)
    if (case_sensitive ? members_[i].name == name : SameText(members_[i].name, name)) return static_cast<DISPID>(i + 1);
  return DISPID_UNKNOWN;
}

Variant& TDispatchExObject::ValueOf(DISPID id) { return Find(id)->value; }

HRESULT TDispatchExObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TDispatchExObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT TDispatchExObject::GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID, DISPID* ids) {
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids) return E_POINTER;
  if (count == 0) return S_OK;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // Members take no named parameters.
  const HRESULT hr = GetDispID(BStr(names[0]), fdexNameCaseInsensitive, &ids[0]);
  if (FAILED(hr)) return hr;
  return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT TDispatchExObject::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                                  EXCEPINFO* excep_info, UINT*) {
  if (!(iid == GUID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  return InvokeEx(id, lcid, flags, params, result, excep_info, nullptr);
}

HRESULT TDispatchExObject::GetDispID(const BSTR& name, DWORD flags, DISPID* id) {
  if (!id) return E_POINTER;
  *id = DISPID_UNKNOWN;
  const bool case_sensitive = (flags & fdexNameCaseSensitive) != 0 && (flags & fdexNameCaseInsensitive) == 0;
  const DISPID found = Lookup(name.str(), case_sensitive);
  if (found != DISPID_UNKNOWN && Find(found)->live) {
    *id = found;
    return S_OK;
  }
  if (!(flags & fdexNameEnsure)) return DISP_E_UNKNOWNNAME;
  if (found != DISPID_UNKNOWN) {
    TMember& member = *Find(found);
    member.live = true;
    member.value = Variant();
    *id = found;
    return S_OK;
  }
  members_.push_back(TMember{name.str(), Variant(), true});
  *id = static_cast<DISPID>(members_.size());
  return S_OK;
}

HRESULT TDispatchExObject::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* params, Variant* result,
                                    EXCEPINFO* excep_info, IServiceProvider*) {
  TMember* member = Find(id);
  if (!member || !member->live) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none;
  DISPPARAMS& p = params ? *params : none;
  if ((p.cArgs && !p.rgvarg) || (p.cNamedArgs && !p.rgdispidNamedArgs) || p.cNamedArgs > p.cArgs) return E_INVALIDARG;
  return InvokeMember(id, flags, p, result, excep_info);
}

HRESULT TDispatchExObject::InvokeMember(DISPID id, WORD flags, DISPPARAMS& params, Variant* result, EXCEPINFO*) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (params.cArgs != 1) return DISP_E_BADPARAMCOUNT;
    ValueOf(id) = params.rgvarg[0].Deref();
    return S_OK;
  }
  if (flags & DISPATCH_PROPERTYGET) {
    if (params.cArgs != 0) return DISP_E_BADPARAMCOUNT;
    if (result) *result = ValueOf(id);
    return S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT TDispatchExObject::DeleteMemberByName(const BSTR& name, DWORD flags) {
  const bool case_sensitive = (flags & fdexNameCaseSensitive) != 0 && (flags & fdexNameCaseInsensitive) == 0;
  const DISPID id = Lookup(name.str(), case_sensitive);
  if (id == DISPID_UNKNOWN) return S_OK;  // nothing to remove
  return DeleteMemberByDispID(id);
}

HRESULT TDispatchExObject::DeleteMemberByDispID(DISPID id) {
  TMember* member = Find(id);
  if (!member) return S_OK;
  member->live = false;
  member->value = Variant();
  return S_OK;
}

HRESULT TDispatchExObject::GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) {
  if (!properties) return E_POINTER;
  *properties = 0;
  TMember* member = Find(id);
  if (!member || !member->live) return DISP_E_UNKNOWNNAME;
  const DWORD all = fdexPropCanGet | fdexPropCanPut | fdexPropCanPutRef | fdexPropCannotCall | fdexPropCannotConstruct |
                    fdexPropCannotSourceEvents;
  *properties = all & fetch;
  return S_OK;
}

HRESULT TDispatchExObject::GetMemberName(DISPID id, BSTR* name) {
  if (!name) return E_POINTER;
  TMember* member = Find(id);
  if (!member || !member->live) return DISP_E_UNKNOWNNAME;
  *name = member->name;
  return S_OK;
}

HRESULT TDispatchExObject::GetNextDispID(DWORD, DISPID id, DISPID* next) {
  if (!next) return E_POINTER;
  std::size_t from = id == DISPID_STARTENUM ? 0 : static_cast<std::size_t>(id < 1 ? 0 : id);
  if (id != DISPID_STARTENUM && !Find(id)) {
    *next = DISPID_STARTENUM;
    return E_INVALIDARG;
  }
  for (std::size_t i = from; i < members_.size(); ++i)
    if (members_[i].live) {
      *next = static_cast<DISPID>(i + 1);
      return S_OK;
    }
  *next = DISPID_STARTENUM;
  return S_FALSE;
}

HRESULT TDispatchExObject::GetNameSpaceParent(IUnknown** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  return S_FALSE;
}

}  // namespace qv
