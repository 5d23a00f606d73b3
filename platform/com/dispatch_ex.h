#pragma once
// IDispatchEx: dispatch for objects whose members come and go at run time (script objects),
// with member enumeration and the caller's service provider.

#include "platform/com/dispatch.h"

namespace qv {

// What a caller may ask of a service provider it hands to InvokeEx.
struct IServiceProvider : IUnknown {
  static constexpr GUID kIID = MakeGuid("{6D5140C1-7436-11CE-8034-00AA006009FA}");
  using Inherited = IUnknown;

  // The interface `iid` of the service `service`; E_NOINTERFACE or SVC_E_UNKNOWNSERVICE when absent.
  virtual HRESULT QueryService(REFGUID service, REFIID iid, void** object) = 0;

protected:
  ~IServiceProvider() = default;
};

// GetDispID flags.
constexpr DWORD fdexNameCaseSensitive = 0x1;
constexpr DWORD fdexNameEnsure = 0x2;  // create the member when it does not exist
constexpr DWORD fdexNameImplicit = 0x4;
constexpr DWORD fdexNameCaseInsensitive = 0x8;
constexpr DWORD fdexNameInternal = 0x10;
constexpr DWORD fdexNameNoDynamicProperties = 0x20;

// GetNextDispID flags.
constexpr DWORD fdexEnumDefault = 0x1;
constexpr DWORD fdexEnumAll = 0x2;

// GetMemberProperties answers.
constexpr DWORD fdexPropCanGet = 0x1;
constexpr DWORD fdexPropCannotGet = 0x2;
constexpr DWORD fdexPropCanPut = 0x4;
constexpr DWORD fdexPropCannotPut = 0x8;
constexpr DWORD fdexPropCanPutRef = 0x10;
constexpr DWORD fdexPropCannotPutRef = 0x20;
constexpr DWORD fdexPropNoSideEffects = 0x40;
constexpr DWORD fdexPropDynamicType = 0x80;
constexpr DWORD fdexPropCanCall = 0x100;
constexpr DWORD fdexPropCannotCall = 0x200;
constexpr DWORD fdexPropCanConstruct = 0x400;
constexpr DWORD fdexPropCannotConstruct = 0x800;
constexpr DWORD fdexPropCanSourceEvents = 0x1000;
constexpr DWORD fdexPropCannotSourceEvents = 0x2000;
constexpr DWORD grfdexPropCanAll = fdexPropCanGet | fdexPropCanPut | fdexPropCanPutRef | fdexPropCanCall |
                                   fdexPropCanConstruct | fdexPropCanSourceEvents;
constexpr DWORD grfdexPropCannotAll = fdexPropCannotGet | fdexPropCannotPut | fdexPropCannotPutRef |
                                      fdexPropCannotCall | fdexPropCannotConstruct | fdexPropCannotSourceEvents;
constexpr DWORD grfdexPropExtraAll = fdexPropNoSideEffects | fdexPropDynamicType;
constexpr DWORD grfdexPropAll = grfdexPropCanAll | grfdexPropCannotAll | grfdexPropExtraAll;

// InvokeEx flag: call the member as a constructor.
constexpr WORD DISPATCH_CONSTRUCT = 0x4000;
// The id GetNextDispID starts from.
constexpr DISPID DISPID_STARTENUM = DISPID_UNKNOWN;
// The named argument that carries `this` to a function called as a method.
constexpr DISPID DISPID_THIS = -613;

struct IDispatchEx : IDispatch {
  static constexpr GUID kIID = MakeGuid("{A6EF9860-C720-11D0-9337-00A0C90DCAA9}");
  using Inherited = IDispatch;

  // The id of one member, by fdexName flags; DISP_E_UNKNOWNNAME unless fdexNameEnsure made it.
  virtual HRESULT GetDispID(const BSTR& name, DWORD flags, DISPID* id) = 0;
  // Invoke with a caller's service provider (may be null) and DISPATCH_CONSTRUCT.
  virtual HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, Variant* result, EXCEPINFO* excep_info,
                           IServiceProvider* caller) = 0;
  // S_OK when removed, S_FALSE when the member exists but cannot be removed.
  virtual HRESULT DeleteMemberByName(const BSTR& name, DWORD flags) = 0;
  virtual HRESULT DeleteMemberByDispID(DISPID id) = 0;
  // The fdexProp flags of the member selected by `fetch` (a grfdexProp mask).
  virtual HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) = 0;
  // The member's name; DISP_E_UNKNOWNNAME for an id the object does not know.
  virtual HRESULT GetMemberName(DISPID id, BSTR* name) = 0;
  // The member after `id` (DISPID_STARTENUM for the first); S_FALSE after the last.
  virtual HRESULT GetNextDispID(DWORD flags, DISPID id, DISPID* next) = 0;
  // The enclosing name space (a script's global object), or S_FALSE/null when there is none.
  virtual HRESULT GetNameSpaceParent(IUnknown** parent) = 0;

protected:
  ~IDispatchEx() = default;
};

}  // namespace qv
