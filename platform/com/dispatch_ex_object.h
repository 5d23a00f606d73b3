#pragma once
// TDispatchExObject: the base of objects whose members come and go at run time (expando
// objects of scripts). Each member has a name, a dispatch id (from 1, never reused) and a
// value; IDispatch is answered through the IDispatchEx members.
//
// Names compare without regard to case unless the caller asks fdexNameCaseSensitive;
// fdexNameEnsure creates a missing member (Empty); a deleted member keeps its id and comes back
// under it when it is ensured again. GetNextDispID walks the live members in creation order and
// answers S_FALSE (with DISPID_STARTENUM) after the last one.

#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dispatch_ex.h"
#include "platform/com/variant.h"

namespace qv {

class TDispatchExObject : public TComObject<IDispatchEx> {
public:
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const std::string* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excep_info, UINT* arg_err) override;

  HRESULT GetDispID(const BSTR& name, DWORD flags, DISPID* id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                   IServiceProvider* caller) override;
  HRESULT DeleteMemberByName(const BSTR& name, DWORD flags) override;
  HRESULT DeleteMemberByDispID(DISPID id) override;
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override;
  HRESULT GetMemberName(DISPID id, BSTR* name) override;
  HRESULT GetNextDispID(DWORD flags, DISPID id, DISPID* next) override;
  HRESULT GetNameSpaceParent(IUnknown** parent) override;

protected:
  // Calls member `id` (a live member): a get answers its value, a put or putref assigns
  // rgvarg[0]; a method call is DISP_E_MEMBERNOTFOUND. Subclasses give members behaviour here.
  virtual HRESULT InvokeMember(DISPID id, WORD flags, DISPPARAMS& params, Variant* result, EXCEPINFO* excep_info);
  // The value of live member `id`.
  Variant& ValueOf(DISPID id);

private:
  struct TMember {
    std::string name;
    Variant value;
    bool live = true;
  };
  // The member of `id`, or null.
  TMember* Find(DISPID id);
  // The id of the member named `name`, live or deleted; DISPID_UNKNOWN when none.
  DISPID Lookup(const std::string& name, bool case_sensitive) const;

  std::vector<TMember> members_;  // member i has id i + 1
};

}  // namespace qv
